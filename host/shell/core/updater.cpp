/*
 * Lets the page check for, download and install a newer version of the running program. handle()
 * turns commands into background jobs: a check stores a newer manifest, a download fetches and
 * verifies its package, an install hands that package to install_update_package. The jobs share
 * one State, held by shared pointer and guarded by its mutex, whose busy flag admits one download
 * or install at a time. A package lives in a locked folder that disappears with its last
 * reference. A check must have found a version before the others are accepted, and a plain install
 * also needs a finished download.
 */
#include "core/updater.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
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

// Stricter than is_https_url: bytes from 0x7F up are refused as well, which leaves printable ASCII
// without spaces or backslashes.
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
  // "[::1]" has a ']' after its last ':' and so no port; in "[::1]:8443" the last ':' follows the
  // bracket and starts one.
  const bool has_port =
      colon != std::string_view::npos && authority.find(']', colon) == std::string_view::npos;
  const std::string_view host = authority.substr(0, has_port ? colon : authority.size());
  if (host.empty()) return "the update endpoint has no host";
  // The sizes differ exactly when a ':' was split off, so "h.example:" gets here with an empty
  // port and is refused rather than read as a host without one.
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

namespace {

namespace fs = std::filesystem;

/// The name every download folder starts with.
constexpr std::string_view kDownloadFolderPrefix = "qm-maker-update-";

/// One download's folder below the download folder, locked (an exclusive `flock` on the folder)
/// as long as this program holds it, so a start-up of another instance never takes it for a
/// killed program's. Letting it go removes it with its package.
class DownloadFolder {
 public:
  explicit DownloadFolder(const fs::path& parent) {
    if (parent.empty()) throw CommandError("update download failed: there is no cache folder to download to");
    std::error_code error;
    fs::create_directories(parent, error);
    // A start-up that clears stale folders may take a new one before it is locked: try again.
    for (int attempt = 0; attempt < 3 && fd_ < 0; ++attempt) {
      std::string pattern = (parent / (std::string(kDownloadFolderPrefix) + "XXXXXX")).string();
      // mkdtemp replaces the six X's in place, so pattern holds the real path afterwards. If it
      // fails, the loop ends, as another attempt only helps after a lost race for the lock.
      if (!::mkdtemp(pattern.data())) break;
      const int fd = ::open(pattern.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      struct stat info {};
      // Between mkdtemp and the lock a cleaner may have locked or deleted the folder. A held lock
      // makes flock fail at once; a deleted folder can still be locked through the open
      // descriptor, so a link count of zero is what shows that its name is gone.
      if (fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::fstat(fd, &info) == 0 && info.st_nlink > 0) {
        fd_ = fd;
        path_ = pattern;
      } else if (fd >= 0) {
        ::close(fd);
      }
    }
    if (fd_ < 0)
      throw CommandError("update download failed: cannot make a folder in " + parent.string() + ": " +
                         std::strerror(errno));
  }
  DownloadFolder(const DownloadFolder&) = delete;
  DownloadFolder& operator=(const DownloadFolder&) = delete;
  ~DownloadFolder() {
    // The folder is removed while the lock is still held; closing the descriptor first would let a
    // starting instance claim the folder halfway through.
    std::error_code error;
    fs::remove_all(path_, error);
    ::close(fd_);
  }
  fs::path package() const { return path_ / "package"; }

 private:
  fs::path path_;
  int fd_ = -1;
};

}  // namespace

// Shared by the plugin and its jobs, so a job can finish after the plugin is gone. found,
// downloaded and busy are read and written under the mutex; the two flags are atomic because
// running work polls cancelled() without the lock.
struct UpdaterPlugin::State {
  std::mutex mutex;
  std::optional<UpdateManifest> found;         // the newer version the last check found
  std::shared_ptr<DownloadFolder> downloaded;  // its verified package, once downloaded
  bool busy = false;                           // a download or install is running
  std::atomic<bool> cancel_requested = false;  // the page cancelled the running one
  std::atomic<bool> shutting_down = false;     // the event loop has ended
  bool cancelled() const { return cancel_requested || shutting_down; }
};

namespace {

/// Marks the updater busy for one download or install; a second one at the same time is refused.
class BusyGuard {
 public:
  // Does not set busy: handle() does that under the lock before it passes the job on, and the
  // guard takes care of the reset, also when the job throws.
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

SemVer running_version(const UpdaterOptions& options) {
  const auto current = parse_semver(options.current_version);
  if (!current)
    throw CommandError("the running version is not a semantic version: " + options.current_version);
  return *current;
}

/// Asks the update service; a newer version's manifest, or nothing.
std::optional<UpdateManifest> ask_service(const UpdaterSettings& settings, const UpdaterOptions& options) {
  const SemVer current = running_version(options);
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
  // 204 is taken as nothing newer. A manifest that does arrive is still compared below, and an
  // equal or older version gives the same empty result.
  if (result.status == 204) return std::nullopt;
  if (result.status != 200)
    throw CommandError("update check failed: the update service answered " + std::to_string(result.status));
  std::string error;
  auto manifest = parse_update_manifest(body, update_platform(), error);
  if (!manifest) throw CommandError("update check failed: " + error);
  if (manifest->version <= current) return std::nullopt;
  return manifest;
}

/// Downloads the package into a folder of its own below `options.download_dir`, reporting
/// progress through `report`, and verifies its signature and the version it was signed as.
/// Returns the folder with the verified package; on any failure nothing is left behind.
std::shared_ptr<DownloadFolder> download_package(const UpdateManifest& manifest,
                                                 const UpdaterSettings& settings,
                                                 const UpdaterOptions& options,
                                                 const std::function<void(Json)>& report,
                                                 const std::function<bool()>& cancelled) {
  const SemVer current = running_version(options);
  // From here on a throw in this function drops the last reference and so deletes the folder with
  // whatever was written.
  auto folder = std::make_shared<DownloadFolder>(options.download_dir);
  const fs::path file = folder->package();
  std::optional<std::string> problem;
  {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    HttpOptions http;
    http.ca_file = options.ca_file;
    // Never without a cap: an answer that announces no size (or 0) gets the default one.
    http.max_bytes = manifest.size.value_or(options.max_package_bytes);
    http.total_timeout_seconds = options.download_timeout_seconds;
    http.cancelled = cancelled;
    long status = 0;
    std::uint64_t received = 0;
    // The first callback stores the answer's status and the second depends on it: the body of a
    // 404, say, is turned down at its first chunk and never reaches the file.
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
    // Closing flushes the buffered tail and sets the fail state when that does not work, so the
    // !out tests below also catch a disk that fills up at the very end.
    out.close();
    // The order picks the most telling reason. Cancelling and failed writes may leave an error
    // text of the transfer too, so they are tested before result.error alone. Status 0 means that
    // no answer arrived, which leaves the transfer's error. An announced size must match exactly:
    // 999 bytes of an announced 1000 fail.
    if (result.cancelled)
      problem = "the download was cancelled";
    else if (!result.error.empty() && status == 200 && !out)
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
    // Tells the page that the transfer is over, not that the package is good: signature and
    // version are tested after it, and the command can still fail.
    if (!problem) report({{"event", "Finished"}, {"data", Json::object()}});
  }
  // Needs the closed file, and must pass before the trusted comment is used: until then the
  // version named there is unproven.
  if (!problem) problem = verify_minisign_file(settings.public_key, manifest.signature_text, file.string());
  if (!problem) {
    // The signature holds, and with it its trusted comment: the version the package was signed as.
    std::string error;
    const auto signature = parse_minisign_signature(manifest.signature_text, error);
    problem = signature ? signed_version_problem(signature->trusted_comment, manifest.version_text, current)
                        : std::optional<std::string>(error);
  }
  if (problem) throw CommandError("update download failed: " + *problem);
  return folder;
}

// Environment values count only when absolute, as a relative one would depend on the working
// directory. XDG_CACHE_HOME wins, then HOME with ".cache"; with neither the path is empty, which
// update_download_dir passes on.
std::filesystem::path user_cache_dir() {
  const char* cache = std::getenv("XDG_CACHE_HOME");
  if (cache && *cache && fs::path(cache).is_absolute()) return cache;
  const char* home = std::getenv("HOME");
  if (home && *home && fs::path(home).is_absolute()) return fs::path(home) / ".cache";
  return {};
}

}  // namespace

// With the cache folder "/home/u/.cache" and the identifier "app.demo" this gives
// "/home/u/.cache/app.demo/updates". An empty result turns off the clean-up at start and makes
// DownloadFolder throw.
std::filesystem::path update_download_dir(std::string_view identifier) {
  const auto cache = user_cache_dir();
  return cache.empty() || identifier.empty() ? fs::path() : cache / identifier / "updates";
}

std::size_t remove_stale_update_downloads(const std::filesystem::path& dir) {
  std::size_t removed = 0;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(dir, error)) {
    if (!entry.path().filename().string().starts_with(kDownloadFolderPrefix)) continue;
    // is_directory follows links, hence the separate link test; O_NOFOLLOW repeats it at the
    // moment of opening, in case the entry was swapped in between.
    if (!entry.is_directory(error) || entry.is_symlink(error)) continue;
    const int fd = ::open(entry.path().c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) continue;
    // A folder some running program holds stays; nobody else can hold it while this lock is ours.
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
      std::error_code ignored;
      fs::remove_all(entry.path(), ignored);
      ++removed;
    }
    ::close(fd);
  }
  return removed;
}

UpdaterPlugin::UpdaterPlugin(UpdaterSettings settings, UpdaterOptions options)
    : settings_(std::move(settings)), options_(std::move(options)), state_(std::make_shared<State>()) {
  if (!options_.download_dir.empty()) {
    if (const auto removed = remove_stale_update_downloads(options_.download_dir))
      std::fprintf(stderr, "[updater] removed %zu package(s) a stopped program left in %s\n", removed,
                   options_.download_dir.c_str());
  }
}

UpdaterPlugin::~UpdaterPlugin() {
  // A download the page never installed is not kept: the next check fetches it again.
  if (!state_) return;
  // Drops the plugin's reference only: a job still running keeps its own, and the folder goes when
  // that job lets go of it.
  const std::lock_guard lock(state_->mutex);
  state_->downloaded.reset();
}

void UpdaterPlugin::setup(App& app) {
  // The loop has ended: a download must not keep the program from ending with it.
  app.on_shutdown([state = state_] { state->shutting_down = true; });
}

bool UpdaterPlugin::handle(App& app, Invoke& call) {
  const auto command = command_of(call);
  if (command != "check" && command != "download" && command != "install" &&
      command != "download_and_install" && command != "cancel")
    return false;
  if (command == "cancel") {
    const std::lock_guard lock(state_->mutex);
    // Only a running job is cancelled; the answer says whether there was one and does not wait for
    // it to stop.
    if (state_->busy) state_->cancel_requested = true;
    call.resolve(state_->busy);
    return true;
  }
  if (command == "check") {
    if (!options_.requests_enabled) {
      call.resolve(nullptr);  // this build asks no update service
      return true;
    }
    // The job works on copies and the shared State rather than on the plugin itself, so it does
    // not depend on the plugin's lifetime. The request runs without the lock; only its result is
    // handled under it.
    app.run_blocking(call, [settings = settings_, options = options_, state = state_]() -> Json {
      auto manifest = ask_service(settings, options);
      const std::lock_guard lock(state->mutex);
      if (!manifest) return nullptr;
      // A package belongs to the manifest it was fetched for. Another version or URL makes it
      // stale, and with no job running it is dropped, so install needs a new download.
      if (!state->found || state->found->version != manifest->version || state->found->url != manifest->url) {
        if (!state->busy) state->downloaded.reset();
      }
      state->found = manifest;
      return manifest_answer(*manifest, options.current_version);
    });
    return true;
  }
  std::optional<UpdateManifest> manifest;
  std::shared_ptr<DownloadFolder> downloaded;
  {
    // The preconditions are tested, busy is claimed and manifest and package are copied under one
    // lock, so of two commands arriving together just one gets through.
    const std::lock_guard lock(state_->mutex);
    if (state_->busy) {
      call.reject("an update is already being downloaded or installed");
      return true;
    }
    if (!state_->found) {
      call.reject("no update to " + std::string(command) + ": check for one first");
      return true;
    }
    if (command == "install" && !state_->downloaded) {
      call.reject("no downloaded update to install: download it first");
      return true;
    }
    // Set here and not in the job, so a command that arrives before the job starts is refused too.
    // A cancel meant for an earlier job is cleared, or it would stop this one at once.
    state_->busy = true;
    state_->cancel_requested = false;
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
                     // Declared first, so it is destroyed last: the lock_guards below have
                     // released the mutex before this destructor takes it, and busy falls only
                     // after the package has been stored or dropped.
                     const BusyGuard busy(state);
                     const auto cancelled = [state] { return state->cancelled(); };
                     if (fetch) {
                       {
                         // The old package is let go through both the shared reference and this
                         // job's copy before the new download starts. If that download fails,
                         // there is nothing left to install.
                         const std::lock_guard lock(state->mutex);
                         state->downloaded.reset();
                       }
                       downloaded.reset();
                       downloaded = download_package(manifest, settings, options, report, cancelled);
                       const std::lock_guard lock(state->mutex);
                       state->downloaded = downloaded;
                     }
                     if (install) {
                       InstallOptions install_options;
                       install_options.cancelled = cancelled;
                       const auto problem = install_update_package(downloaded->package(), options.install_dir,
                                                                   install_options);
                       // The package is dropped whatever the outcome. found is cleared only on
                       // success, so after a failed install the page can download again without a
                       // new check, while after a successful one it must check first.
                       const std::lock_guard lock(state->mutex);
                       state->downloaded.reset();
                       downloaded.reset();
                       if (problem) throw CommandError(*problem);
                       state->found.reset();
                     }
                     return nullptr;
                   });
  return true;
}

// Missing or bad settings come back as a null plugin with the reason, not as an exception. A
// version already set in options wins over the configured one.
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
  options.download_dir = update_download_dir(context.config.identifier);
  return make_updater_plugin(context, std::move(options));
}

}  // namespace qm::shell
