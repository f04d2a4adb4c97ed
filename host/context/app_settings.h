#pragma once

// QM Maker's compiled-in settings: every value the application context is built from that is
// ours to choose lives here, and nowhere else.

#include <string_view>

namespace qm::context::settings {

inline constexpr std::string_view kProductName = "QM Maker";
inline constexpr std::string_view kVersion = "0.25.0";
/// Reverse-domain identifier: names the single-instance objects and the XDG data folders.
inline constexpr std::string_view kIdentifier = "com.qm-maker.app";

inline constexpr std::string_view kPackageAuthors = "Quillmoor";
inline constexpr std::string_view kPackageDescription = "A visual novel and RPG maker engine";
inline constexpr std::string_view kPackageName = "quillmoor";

/// The application scheme serving the embedded front end, and the page's origin on it.
inline constexpr std::string_view kAppScheme = "qm";
inline constexpr std::string_view kAppOrigin = "qm://localhost";
/// The scheme serving local files (images, sounds) to the page.
inline constexpr std::string_view kAssetScheme = "asset";
/// The asset protocol's http origin, where a platform serves it over http.
inline constexpr std::string_view kAssetHttpOrigin = "http://asset.localhost";

/// The front end's development server (development builds only).
inline constexpr std::string_view kDevServerUrl = "http://localhost:5173";
/// The front-end build folder embedded into the program, relative to the repository root.
inline constexpr std::string_view kFrontendDir = "build/frontend";

/// The update service's endpoint and the public half of our update-signing key: the base64
/// of the minisign public-key file written by `qm-updater-keygen`.
/// Whether the updater asks the update service at all: off unless the build sets
/// QM_UPDATER_REQUESTS (CMake option of the same name), so a default build sends no request.
#ifdef QM_UPDATER_REQUESTS
inline constexpr bool kUpdaterRequestsEnabled = true;
#else
inline constexpr bool kUpdaterRequestsEnabled = false;
#endif
/// The longest one update download may take as a whole (a slower one is dropped; the page can
/// also cancel it, and closing the window always does).
inline constexpr long kUpdaterDownloadTimeoutSeconds = 30 * 60;
inline constexpr std::string_view kUpdaterEndpoint = "https://updates.qm-maker.app/api/qm-maker/updater";
inline constexpr std::string_view kUpdaterPublicKey =
    "dW50cnVzdGVkIGNvbW1lbnQ6IG1pbmlzaWduIHB1YmxpYyBrZXkgRDAyQkQ3OTU2MjUzMkFBQwpSV1NzS2xOaWxkY3IwSmVI"
    "VUVXOTFwU293S2phL2U3SklEeDFUc3dXbFl2RWFCOHZ6YUgwSDdkMgo=";

}  // namespace qm::context::settings
