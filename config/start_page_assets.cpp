#include "config/start_page_assets.h"

#include <brotli/decode.h>

#include <memory>

namespace varnel::config {

namespace {

struct DecoderDeleter {
  void operator()(BrotliDecoderState* s) const noexcept { BrotliDecoderDestroyInstance(s); }
};

}  // namespace

std::optional<std::vector<std::uint8_t>> decode_brotli(std::span<std::uint8_t const> stream) {
  std::unique_ptr<BrotliDecoderState, DecoderDeleter> decoder{
      BrotliDecoderCreateInstance(nullptr, nullptr, nullptr)};
  if (!decoder) return std::nullopt;

  // The buffer starts at the stored length and grows as the decoder hands
  // over its output (zero-copy interface: the decoder writes into its own
  // window, which is taken directly into the buffer).
  std::vector<std::uint8_t> out;
  out.reserve(stream.size());
  std::size_t available_in = stream.size();
  std::uint8_t const* next_in = stream.data();
  BrotliDecoderResult result;
  for (;;) {
    std::size_t available_out = 0;
    result = BrotliDecoderDecompressStream(decoder.get(), &available_in, &next_in, &available_out, nullptr,
                                           nullptr);
    std::size_t const before = out.size();
    while (BrotliDecoderHasMoreOutput(decoder.get())) {
      std::size_t size = 0;  // 0: all there is
      std::uint8_t const* chunk = BrotliDecoderTakeOutput(decoder.get(), &size);
      out.insert(out.end(), chunk, chunk + size);
    }
    if (result != BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT) break;
    if (out.size() == before) return std::nullopt;  // asks for room yet yields nothing: never ends
  }
  // NEEDS_MORE_INPUT here means the stream was cut short; leftover input means
  // bytes after the stream. Neither is a file.
  if (result != BROTLI_DECODER_RESULT_SUCCESS || available_in != 0) return std::nullopt;
  return out;
}

void StartPageAssets::on_setup() {}

std::optional<std::vector<std::uint8_t>> StartPageAssets::find_file(std::string_view path) const {
  AssetEntry const* entry = lookup(file_table, path);
  if (entry == nullptr) return std::nullopt;
  return decode_brotli(entry->stored);
}

std::size_t StartPageAssets::file_count() const { return file_table.slots.size(); }

void StartPageAssets::each_file(
    std::function<void(std::string_view path, std::span<std::uint8_t const> stored)> const& visit) const {
  for (AssetEntry const& entry : file_table.slots) visit(entry.path, entry.stored);
}

shell::CspHashes StartPageAssets::page_csp_hashes(std::string_view path) const {
  PageHashEntry const* page = lookup(page_hashes, path);
  return shell::CspHashes{common_hashes,
                          page != nullptr ? page->hashes : std::span<shell::CspHashSource const>{}};
}

StartPageAssets start_page_assets() {
  return StartPageAssets{generated::file_table, generated::common_hashes, generated::page_hashes};
}

}  // namespace varnel::config
