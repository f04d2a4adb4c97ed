// "plugin:shell|open": web, mail and telephone addresses with the system's handler.
#include "core/page_bridge.h"
#include "core/plugin_args.h"
#include "core/service_plugins.h"
#include "core/services.h"

namespace qm::shell {
namespace {

class ShellPlugin final : public Plugin {
 public:
  std::string_view name() const override { return "shell"; }
  std::string page_script() const override { return shell_link_script(); }
  bool handle(App& app, Invoke& call) override {
    if (command_of(call) != "open") return false;
    answering(call, [&] {
      const auto url = string_arg(call.args(), "url");
      if (!is_openable_url(url))
        throw CommandError("refusing to open " + url + ": only http, https, mailto and tel");
      if (auto failure = platform_or_throw(app, "opening a link").open_uri(url)) throw CommandError(*failure);
      call.resolve(nullptr);
    });
    return true;
  }
};

}  // namespace

bool is_openable_url(std::string_view url) {
  // kShellOpenPattern matched by hand: std::regex recurses once per character and overflows the
  // stack on a long address, which any page could send.
  std::string_view rest;
  bool known = false;
  for (const std::string_view scheme : {"mailto:", "tel:", "http://", "https://"}) {
    if (url.starts_with(scheme)) {
      rest = url.substr(scheme.size());
      known = true;
      break;
    }
  }
  if (!known || rest.size() < 2) return false;
  // "\w+" then ".+": a word character, at least one more character, and no line break anywhere.
  const char first = rest.front();
  const bool word = (first >= 'a' && first <= 'z') || (first >= 'A' && first <= 'Z') ||
                    (first >= '0' && first <= '9') || first == '_';
  // No control character anywhere: the system's handler would see the address cut at a NUL.
  for (const char c : url)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return false;
  return word;
}

std::unique_ptr<Plugin> make_shell_plugin() { return std::make_unique<ShellPlugin>(); }

}  // namespace qm::shell
