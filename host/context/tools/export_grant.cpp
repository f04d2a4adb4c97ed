// qm-export-grant [--check <file>]
//
// Prints the front end's permission grant as JSON: the one machine-readable copy of the grant
// that front-end tests use (frontend/shell/shell-grant.json), so their fake shell refuses what
// the host refuses. With --check, compares the file with the grant instead and fails when they
// differ.

#include <cstdio>
#include <exception>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>

#include "context/permission_grant.h"

namespace {

nlohmann::json scope_json(const qm::context::Scope& scope) {
  auto paths = [](const std::vector<qm::context::ScopeEntry>& entries) {
    // Starts as an explicit array, since a default json value is null: an empty deny list must
    // print as [] and not as null.
    nlohmann::json list = nlohmann::json::array();
    for (const auto& entry : entries) list.push_back(entry.path);
    return list;
  };
  return {{"allow", paths(scope.allow)}, {"deny", paths(scope.deny)}};
}

// Replaces each scope number by the paths it stands for, so a reader of the JSON needs no table of
// numbers. An unscoped entry gets no "scope" key.
nlohmann::json commands_json(const std::map<std::string, std::vector<qm::context::GrantEntry>>& commands,
                             const qm::context::PermissionGrant& grant) {
  nlohmann::json out = nlohmann::json::object();
  for (const auto& [key, entries] : commands) {
    nlohmann::json list = nlohmann::json::array();
    for (const auto& entry : entries) {
      // The origin is a fixed text because GrantOrigin has a single value; a second value would
      // have to be told apart here.
      nlohmann::json item = {{"windows", entry.window_patterns}, {"origin", "local"}};
      // A number without a command scope makes at() throw, which main reports with exit code 1.
      if (entry.scope) item["scope"] = scope_json(grant.command_scopes.at(*entry.scope));
      list.push_back(std::move(item));
    }
    out[key] = std::move(list);
  }
  return out;
}

std::string grant_text() {
  const auto grant = qm::context::build_permission_grant();
  nlohmann::json globals = nlohmann::json::object();
  for (const auto& [plugin, scope] : grant.global_scopes) globals[plugin] = scope_json(scope);
  const nlohmann::json out = {{"allowed", commands_json(grant.allowed, grant)},
                              {"denied", commands_json(grant.denied, grant)},
                              {"globalScopes", globals}};
  // The json type keeps object keys sorted, so equal grants give equal text. The indentation and
  // the final newline count as well, because --check compares the text exactly.
  return out.dump(2) + "\n";
}

}  // namespace

int main(int argc, char** argv) {
  try {
    const std::string text = grant_text();
    if (argc == 1) {
      std::fputs(text.c_str(), stdout);
      return 0;
    }
    if (argc == 3 && std::string(argv[1]) == "--check") {
      std::ifstream in(argv[2], std::ios::binary);
      std::stringstream file;
      file << in.rdbuf();
      // A file that could not be opened leaves the stream failed and is reported like a mismatch.
      if (in && file.str() == text) return 0;
      std::fprintf(stderr,
                   "%s does not match the host's permission grant; regenerate it with\n"
                   "  build/host/context/qm-export-grant > %s\n",
                   argv[2], argv[2]);
      return 1;
    }
    std::fprintf(stderr, "usage: qm-export-grant [--check <file>]\n");
    return 2;
  } catch (const std::exception& error) {
    std::fprintf(stderr, "qm-export-grant: %s\n", error.what());
    return 1;
  }
}
