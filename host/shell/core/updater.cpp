#include "core/updater.h"

#include <stdlib.h>

#include <algorithm>
#include <fstream>
#include <mutex>

#include "context/app_settings.h"
#include "core/plugin_args.h"
#include "core/plugins.h"
#include "core/update_http.h"
#include "core/update_install.h"
#include "core/update_manifest.h"

namespace qm::shell {
namespace {

bool is_url_text(std::string_view text) {
  return std::none_of(text.begin(), text.end(), [](char c) {
    const auto u = static_cast<unsigned char>(c);
    return u <= 0x20 || u >= 0x7F || c == '\\';
  });
}

/// Checks the endpoint's form: "https://" host [":" port] path ["?" query]. Lower-case scheme
/// and exact path only: the update service is ours and its address is written out once.
std::optional<std::string> endpoint_error(std::string_view url) {
  constexpr std::string_view kScheme = "https://";
  if (!is_url_text(url)) return "the update endpoint is not a plain URL";
  if (!url.starts_with(kScheme)) return "the update endpoint must be an https URL";
  std::string_view rest = url.substr(kScheme.size());
  if (rest.find('#') != std::string_view::npos) return "the update endpoint must not have a fragment";
  const auto authority_end = rest.find_first_of("/?");
  const std::string_view authority = rest.substr(0, authority_end);
  if (authority.find('@') != std::string_view::npos)
    return "the update endpoint must not carry user information";
  // A port follows the last ":", unless that ":" is inside an IPv6 literal ("[::1]").
  const auto colon = authority.rfind(':');
  const bool has_port =
      colon != std::string_view::npos && authority.find(']', colon) == std::string_view::npos;
  const std::string_view host = authority.substr(0, has_port ? colon : authority.size());
  if (host.empty()) return "the update endpoint has no host";
  if (authority.size() != host.size()) {
    const std::string_view port = authority.substr(host.size() + 1);
    if (port.empty() || port.size() > 5 ||
        !std::all_of(port.begin(), port.end(), [](char c) { return c >= '0' && c <= '9'; }))
      return "the update endpoint has an invalid port";
  }
  rest = authority_end == std::string_view::npos ? std::string_view{} : rest.substr(authority_end);
  const std::string_view path = rest.substr(0, rest.find('?'));
  if (path != kUpdaterEndpointPath)
    return "the update endpoint's path must be \"" + std::string(kUpdaterEndpointPath) + "\"";
  return std::nullopt;
}

}  // namespace

std::optional<UpdaterSettings> parse_updater_settings(const Json& settings, std::string& error) {
  if (!settings.is_object()) {
    error = "the updater settings are not an object";
    return std::nullopt;
  }
  const auto endpoints = settings.find("endpoints");
  if (endpoints == settings.end() || !endpoints->is_array() || endpoints->size() != 1 ||
      !endpoints->front().is_string()) {
    error = "`endpoints` must be an array of one URL";
    return std::nullopt;
  }
  UpdaterSettings result;
  result.endpoint = endpoints->front().get<std::string>();
  if (auto problem = endpoint_error(result.endpoint)) {
    error = *problem;
    return std::nullopt;
  }
  const auto pubkey = settings.find("pubkey");
  if (pubkey == settings.end() || !pubkey->is_string()) {
    error = "`pubkey` must be a string";
    return std::nullopt;
  }
  const auto file_text = base64_decode(pubkey->get<std::string>());
  if (!file_text) {
    error = "`pubkey` is not valid base64";
    return std::nullopt;
  }
  std::string key_error;
  auto key = parse_minisign_public_key(*file_text, key_error);
  if (!key) {
    error = "`pubkey`: " + key_error;
    return std::nullopt;
  }
  result.public_key = *key;
  return result;
}

struct UpdaterPlugin::State {
  std::mutex mutex;
  std::optional<UpdateManifest> found;  // the newer version the last check found
  std::filesystem::path downloaded;     // its verified package, once downloaded
  bool busy = false;                    // a download or install is running
};

namespace {

namespace fs = std::filesystem;

/// Marks the updater busy for one download or install; a second one at the same time is refused.
class BusyGuard {
 public:
  explicit BusyGuard(std::shared_ptr<UpdaterPlugin::State> state) : state_(std::move(state)) {}
  ~BusyGuard() {
    const std::lock_guard lock(state_->mutex);
    state_->busy = false;
  }

 private:
  std::shared_ptr<UpdaterPlugin::State> state_;
};

Json manifest_answer(const UpdateManifest& manifest, const std::string& current_version) {
  return {{"version", manifest.version_text},
          {"currentVersion", current_version},
          {"notes", manifest.notes},
          {"published", manifest.published}};
}

/// Asks the update service; a newer version's manifest, or nothing.
std::optional<UpdateManifest> ask_service(const UpdaterSettings& settings, const UpdaterOptions& options) {
  const auto current = parse_semver(options.current_version);
  if (!current)
    throw CommandError("the running version is not a semantic version: " + options.current_version);
  HttpOptions http;
  http.ca_file = options.ca_file;
  http.max_bytes = kMaxUpdateManifestBytes;
  http.total_timeout_seconds = 60;
  std::string body;
  const auto result =
      http_get(update_check_url(settings.endpoint, options.current_version, update_platform()), http,
               {nullptr, [&](std::string_view chunk) {
                  body.append(chunk);
                  return true;
                }});
  if (!result.error.empty()) throw CommandError("update check failed: " + result.error);
  if (result.status == 204) return std::nullopt;
  if (result.status != 200)
    throw CommandError("update check failed: the update service answered " + std::to_string(result.status));
  std::string error;
  auto manifest = parse_update_manifest(body, update_platform(), error);
  if (!manifest) throw CommandError("update check failed: " + error);
  if (manifest->version <= *current) return std::nullopt;
  return manifest;
}

/// Downloads the package into a private folder below `options.download_dir`, reporting progress
/// through `report`, and verifies its signature. Returns the verified file; on any failure
/// nothing is left behind.
fs::path download_package(const UpdateManifest& manifest, const UpdaterSettings& settings,
                          const UpdaterOptions& options, const std::function<void(Json)>& report) {
  std::error_code error;
  fs::create_directories(options.download_dir, error);
  std::string pattern = (options.download_dir / "qm-maker-update-XXXXXX").string();
  if (!::mkdtemp(pattern.data()))
    throw CommandError("update download failed: cannot make a folder in " + options.download_dir.string());
  const fs::path folder = pattern;
  const fs::path file = folder / "package";
  std::optional<std::string> problem;
  {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    HttpOptions http;
    http.ca_file = options.ca_file;
    http.max_bytes = manifest.size.value_or(kMaxUpdatePackageBytes);
    long status = 0;
    std::uint64_t received = 0;
    const auto result =
        http_get(manifest.url, http,
                 {[&](long answered, std::optional<std::uint64_t> length) {
                    status = answered;
                    if (status != 200) return;
                    Json data = Json::object();
                    if (length) data["contentLength"] = *length;
                    report({{"event", "Started"}, {"data", data}});
                  },
                  [&](std::string_view chunk) {
                    if (status != 200) return false;
                    out.write(chunk.data(), static_cast<std::streamsize>(chunk.size()));
                    if (!out) return false;
                    received += chunk.size();
                    report({{"event", "Progress"}, {"data", {{"chunkLength", chunk.size()}}}});
                    return true;
                  }});
    out.close();
    if (!result.error.empty() && status == 200 && !out)
      problem = "cannot write " + file.string();
    else if (status != 200 && status != 0)
      problem = "the download server answered " + std::to_string(status);
    else if (!result.error.empty())
      problem = result.error;
    else if (!out)
      problem = "cannot write " + file.string();
    else if (manifest.size && received != *manifest.size)
      problem = "the package has " + std::to_string(received) + " bytes, the update service announced " +
                std::to_string(*manifest.size);
    if (!problem) report({{"event", "Finished"}, {"data", Json::object()}});
  }
  if (!problem) problem = verify_minisign_file(settings.public_key, manifest.signature_text, file.string());
  if (problem) {
    fs::remove_all(folder, error);
    throw CommandError("update download failed: " + *problem);
  }
  return file;
}

void remove_download(const fs::path& file) {
  std::error_code error;
  if (!file.empty()) fs::remove_all(file.parent_path(), error);
}

}  // namespace

UpdaterPlugin::UpdaterPlugin(UpdaterSettings settings, UpdaterOptions options)
    : settings_(std::move(settings)), options_(std::move(options)), state_(std::make_shared<State>()) {}

UpdaterPlugin::~UpdaterPlugin() {
  // A download the page never installed is not kept: the next check fetches it again.
  if (state_ && !state_->busy) remove_download(state_->downloaded);
}

bool UpdaterPlugin::handle(App& app, Invoke& call) {
  const auto command = command_of(call);
  if (command != "check" && command != "download" && command != "install" &&
      command != "download_and_install")
    return false;
  if (command == "check") {
    if (!options_.requests_enabled) {
      call.resolve(nullptr);  // this build asks no update service
      return true;
    }
    app.run_blocking(call, [settings = settings_, options = options_, state = state_]() -> Json {
      auto manifest = ask_service(settings, options);
      const std::lock_guard lock(state->mutex);
      if (!manifest) return nullptr;
      if (!state->found || state->found->version != manifest->version || state->found->url != manifest->url) {
        if (!state->busy) {
          remove_download(state->downloaded);
          state->downloaded.clear();
        }
      }
      state->found = manifest;
      return manifest_answer(*manifest, options.current_version);
    });
    return true;
  }
  std::optional<UpdateManifest> manifest;
  fs::path downloaded;
  {
    const std::lock_guard lock(state_->mutex);
    if (state_->busy) {
      call.reject("an update is already being downloaded or installed");
      return true;
    }
    if (!state_->found) {
      call.reject("no update to " + std::string(command) + ": check for one first");
      return true;
    }
    if (command == "install" && state_->downloaded.empty()) {
      call.reject("no downloaded update to install: download it first");
      return true;
    }
    state_->busy = true;
    manifest = state_->found;
    downloaded = state_->downloaded;
  }
  const bool fetch = command != "install";
  const bool install = command != "download";
  // Progress goes to the page from the main thread, in the order it happened.
  auto report = [poster = app.main_thread_poster(), &app](Json payload) {
    auto emit = [&app, payload = std::move(payload)] { app.emit(kUpdaterDownloadEvent, payload); };
    if (poster)
      poster(std::move(emit));
    else
      emit();
  };
  app.run_blocking(call,
                   [settings = settings_, options = options_, state = state_, manifest = std::move(*manifest),
                    downloaded, fetch, install, report]() mutable -> Json {
                     const BusyGuard busy(state);
                     if (fetch) {
                       remove_download(downloaded);
                       downloaded = download_package(manifest, settings, options, report);
                       const std::lock_guard lock(state->mutex);
                       state->downloaded = downloaded;
                     }
                     if (install) {
                       const auto problem = install_update_package(downloaded, options.install_dir);
                       remove_download(downloaded);
                       const std::lock_guard lock(state->mutex);
                       state->downloaded.clear();
                       if (problem) throw CommandError(*problem);
                       state->found.reset();
                     }
                     return nullptr;
                   });
  return true;
}

UpdaterPluginResult make_updater_plugin(const context::AppContext& context, UpdaterOptions options) {
  const auto& plugins = context.config.plugins;
  const auto entry = plugins.find("updater");
  if (!plugins.is_object() || entry == plugins.end())
    return {nullptr, "failed to initialize plugin `updater`: no updater settings"};
  std::string error;
  auto settings = parse_updater_settings(*entry, error);
  if (!settings) return {nullptr, "failed to initialize plugin `updater`: " + error};
  if (options.current_version.empty()) options.current_version = context.config.version;
  return {std::make_unique<UpdaterPlugin>(std::move(*settings), std::move(options)), {}};
}

UpdaterPluginResult make_updater_plugin(const context::AppContext& context) {
  UpdaterOptions options;
  options.requests_enabled = context::settings::kUpdaterRequestsEnabled;
  options.install_dir = running_install_dir();
  std::error_code error;
  options.download_dir = std::filesystem::temp_directory_path(error);
  return make_updater_plugin(context, std::move(options));
}

}  // namespace qm::shell
