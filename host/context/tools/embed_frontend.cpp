// qm-embed-frontend <build folder> <output base> <function> <symbol>
//
// Turns a front-end build folder into the embedded asset table: writes <output base>.bin (the
// Brotli streams), <output base>.S (which links the streams in with .incbin) and
// <output base>.cpp (the sorted index and script hashes, as `qm::context::<function>()`).

#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>

#include "context/frontend_embedding.h"

namespace {

void write_file(const std::filesystem::path& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  if (!out.flush()) throw std::runtime_error("cannot write " + path.string());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: qm-embed-frontend <build folder> <output base> <function> <symbol>\n");
    return 2;
  }
  namespace embedding = qm::context::embedding;
  try {
    const std::filesystem::path folder = argv[1];
    const std::filesystem::path base = std::filesystem::absolute(argv[2]);
    const auto table = embedding::build_table(folder);
    auto with_extension = [&](const char* extension) {
      auto path = base;
      path += extension;
      return path;
    };
    write_file(with_extension(".bin"), table.data);
    write_file(with_extension(".S"), embedding::assembly_source(argv[4], with_extension(".bin")));
    write_file(with_extension(".cpp"), embedding::index_source(table, argv[3], argv[4]));
    std::printf("qm-embed-frontend: %zu files, %zu distinct, %zu bytes compressed\n", table.files.size(),
                table.contents.size(), table.data.size());
  } catch (const std::exception& error) {
    std::fprintf(stderr, "qm-embed-frontend: %s\n", error.what());
    return 1;
  }
  return 0;
}
