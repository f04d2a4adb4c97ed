#include "core/fatal.h"

#include <cstdio>

namespace qm {

FatalError::FatalError(const std::string& message, std::source_location where)
    : std::runtime_error(message), where_(where) {}

void fatal(const std::string& message, std::source_location where) {
  std::fprintf(stderr, "qm-maker: fatal error at %s:%u: %s\n", where.file_name(),
               static_cast<unsigned>(where.line()), message.c_str());
  std::fflush(stderr);
  throw FatalError(message, where);
}

}  // namespace qm
