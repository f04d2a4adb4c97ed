// The host program for the updater's end-to-end tests (built for the tests, never installed):
// the real program whose updater asks the service and trusts the key and the certificates the
// test names in the environment. Like the real program it updates the folder it runs from and
// downloads into its own cache folder.
#include <cstdlib>
#include <string>

#include "core/update_install.h"
#include "core/updater.h"
#include "lib/host_commands.h"
#include "lib/program_entry.h"

namespace {

std::string env(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

}  // namespace

int main(int argc, char** argv) {
  qm::host::set_updater_factory([](const qm::context::AppContext& context) -> qm::shell::UpdaterPluginResult {
    std::string error;
    auto settings = qm::shell::parse_updater_settings(
        {{"endpoints", {env("QM_TEST_UPDATER_ENDPOINT")}}, {"pubkey", env("QM_TEST_UPDATER_PUBKEY")}}, error);
    if (!settings) return {nullptr, "failed to initialize plugin `updater`: " + error};
    qm::shell::UpdaterOptions options;
    options.requests_enabled = true;
    options.current_version = context.config.version;
    options.install_dir = qm::shell::running_install_dir();
    options.download_dir = qm::shell::update_download_dir(context.config.identifier);
    options.ca_file = env("QM_TEST_UPDATER_CA_FILE");
    return {std::make_unique<qm::shell::UpdaterPlugin>(std::move(*settings), std::move(options)), {}};
  });
  return qm::host::program_entry(argc, argv);
}
