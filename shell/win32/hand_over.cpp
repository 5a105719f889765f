/*
 * Encodes and decodes the hand-over as length-prefixed fields, the working directory first and
 * then each argument, and derives the instance names from one identifier. Encoding totals the size
 * before writing anything, so an oversized launch is refused whole. Decoding moves a cursor field
 * by field and checks each count against the bytes left.
 */
#include "shell/win32/hand_over.h"

#include "base/utf8.h"

namespace varnel::shell::win32 {

namespace {

constexpr std::size_t COUNT_BYTES = 4;

void append_field(std::string& out, std::string_view text) {
  auto const count = static_cast<std::uint32_t>(text.size());
  // Least significant byte first: a count of 258 is written as 02 01 00 00.
  for (std::size_t i = 0; i < COUNT_BYTES; ++i) out.push_back(static_cast<char>((count >> (8U * i)) & 0xFFU));
  out.append(text);
}

std::uint32_t read_count(std::string_view bytes, std::size_t at) {
  std::uint32_t count = 0;
  for (std::size_t i = 0; i < COUNT_BYTES; ++i) {
    count |= static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + i])) << (8U * i);
  }
  return count;
}

}  // namespace

std::optional<std::string> encode_hand_over(Launch const& launch) {
  std::size_t total = COUNT_BYTES + launch.working_directory.size();
  for (auto const& argument : launch.arguments) total += COUNT_BYTES + argument.size();
  if (total > HAND_OVER_MAX_BYTES) return std::nullopt;
  std::string out;
  out.reserve(total);
  append_field(out, launch.working_directory);
  for (auto const& argument : launch.arguments) append_field(out, argument);
  return out;
}

std::optional<Launch> decode_hand_over(std::string_view bytes) {
  if (bytes.empty() || bytes.size() > HAND_OVER_MAX_BYTES) return std::nullopt;
  std::vector<std::string> fields;
  std::size_t at = 0;
  while (at < bytes.size()) {
    if (bytes.size() - at < COUNT_BYTES) return std::nullopt;  // a cut-off count
    std::uint32_t const count = read_count(bytes, at);
    at += COUNT_BYTES;
    // Comparing against the remaining bytes, rather than computing at + count, keeps a huge count
    // from overflowing the sum.
    if (count > bytes.size() - at) return std::nullopt;  // runs past the end
    std::string_view const text = bytes.substr(at, count);
    if (!utf8::is_valid(text)) return std::nullopt;
    fields.emplace_back(text);
    at += count;
  }
  Launch launch;
  // fields is never empty here: bytes is non-empty, so the loop ran at least once, and each pass
  // either returns or adds a field.
  launch.working_directory = std::move(fields.front());
  launch.arguments.assign(std::make_move_iterator(fields.begin() + 1), std::make_move_iterator(fields.end()));
  return launch;
}

InstanceNames instance_names(std::string_view identifier) {
  std::string const id(identifier);
  return {id + "-sim", id + "-sic", id + "-siw"};
}

}  // namespace varnel::shell::win32
