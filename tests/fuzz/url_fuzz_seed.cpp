// Writes the seed corpus of url_fuzz: each distinct input and base of the
// web-platform-tests URL data (urltestdata.json, and the hosts of toascii.json
// as https URLs), one file each.
// Usage: url_fuzz_seed <wpt data folder> <corpus folder>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <string>

namespace {

nlohmann::json load(std::filesystem::path const& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return nlohmann::json::parse(text.str(), nullptr, /*allow_exceptions=*/false);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: url_fuzz_seed <wpt data folder> <corpus folder>\n");
    return 2;
  }
  std::filesystem::path const data = argv[1];
  std::filesystem::path const corpus = argv[2];
  nlohmann::json const cases = load(data / "urltestdata.json");
  nlohmann::json const hosts = load(data / "toascii.json");
  if (!cases.is_array() || !hosts.is_array()) {
    std::fprintf(stderr, "url_fuzz_seed: cannot read the test data in %s\n", data.c_str());
    return 1;
  }
  std::set<std::string> seeds;
  for (auto const& row : cases) {
    if (!row.is_object()) continue;
    seeds.insert(row.at("input").get<std::string>());
    if (row.at("base").is_string()) seeds.insert(row.at("base").get<std::string>());
  }
  for (auto const& row : hosts) {
    if (row.is_object()) seeds.insert("https://" + row.at("input").get<std::string>() + "/x");
  }
  std::error_code error;
  std::filesystem::create_directories(corpus, error);
  int index = 0;
  for (auto const& seed : seeds) {
    std::ofstream out(corpus / ("wpt-" + std::to_string(index++)), std::ios::binary);
    out.write(seed.data(), static_cast<std::streamsize>(seed.size()));
    if (!out) {
      std::fprintf(stderr, "url_fuzz_seed: cannot write into %s\n", corpus.c_str());
      return 1;
    }
  }
  std::printf("url_fuzz_seed: %d seeds in %s\n", index, corpus.c_str());
  return 0;
}
