#include "debug/debug_info.h"

#include <fmt/format.h>

#include <nlohmann/json.hpp>

#include "util/readfile.h"

namespace tvx::debug {
namespace {

using nlohmann::json;

constexpr std::string_view kFormatName = "tevix debug information";

// Reads a field that must be there with the right type; throws
// json::exception (caught by ParseDebugInfo) otherwise.
template <typename T>
T Field(const json &j, const char *name) {
  return j.at(name).get<T>();
}

template <typename T>
T Optional(const json &j, const char *name, T def) {
  auto it = j.find(name);
  return it == j.end() ? def : it->get<T>();
}

uint16_t Address(const json &j, const char *name) {
  auto v = j.at(name).get<int64_t>();
  if (v < 0 || v > 0xffff) throw std::out_of_range(fmt::format("\"{}\" is not an address: {}", name, v));
  return static_cast<uint16_t>(v);
}

}  // namespace

std::string ProgramHash(std::string_view bytes) {
  uint64_t h = 0xcbf29ce484222325ULL;
  for (char c : bytes) {
    h ^= static_cast<unsigned char>(c);
    h *= 0x100000001b3ULL;
  }
  return fmt::format("{:016x}", h);
}

std::string FormatDebugInfo(const DebugInfo &info) {
  json lines = json::array();
  for (const DebugLine &l : info.lines) {
    lines.push_back({{"first", l.range.first},
                     {"last", l.range.last},
                     {"file", l.range.file},
                     {"line", l.range.line},
                     {"text", l.range.text},
                     {"code", l.code}});
  }
  json symbols = json::array();
  for (const DebugSymbol &s : info.symbols) {
    json j = {{"name", s.name},   {"fullName", s.fullName}, {"kind", s.kind}, {"type", s.type},
              {"scope", s.scope}, {"file", s.file},         {"line", s.line}};
    if (!s.function.empty()) j["function"] = s.function;
    if (!s.direction.empty()) j["direction"] = s.direction;
    if (s.hasAddress) {
      j["address"] = s.address;
      j["size"] = s.size;
    } else {
      j["value"] = s.value;
    }
    symbols.push_back(std::move(j));
  }
  json functions = json::array();
  for (const DebugFunction &f : info.functions) {
    functions.push_back({{"name", f.name},
                         {"entry", f.entry},
                         {"first", f.first},
                         {"last", f.last},
                         {"file", f.file},
                         {"line", f.line},
                         {"lines", f.lines}});
  }
  json doc = {{"format", kFormatName},
              {"version", info.version},
              {"program", {{"size", info.programSize}, {"hash", info.programHash}, {"loadAddress", info.loadAddress}}},
              {"lines", std::move(lines)},
              {"symbols", std::move(symbols)},
              {"functions", std::move(functions)}};
  return doc.dump(1) + "\n";
}

Result<DebugInfo> ParseDebugInfo(std::string_view text) {
  json doc = json::parse(text, nullptr, false);
  if (doc.is_discarded() || !doc.is_object()) return MakeError("not a JSON object");
  DebugInfo info;
  try {
    if (Optional<std::string>(doc, "format", "") != kFormatName) return MakeError("not tevix debug information");
    info.version = Field<int>(doc, "version");
    if (info.version != kDebugInfoVersion) {
      return MakeError(
          fmt::format("debug information version {} is not supported (this "
                      "tevix-run reads version {})",
                      info.version, kDebugInfoVersion));
    }
    const json &prog = doc.at("program");
    info.programSize = Field<uint32_t>(prog, "size");
    info.programHash = Field<std::string>(prog, "hash");
    info.loadAddress = Address(prog, "loadAddress");
    for (const json &l : doc.at("lines")) {
      DebugLine line;
      line.range.first = Address(l, "first");
      line.range.last = Address(l, "last");
      line.range.file = Field<std::string>(l, "file");
      line.range.line = Field<int>(l, "line");
      line.range.text = Optional<std::string>(l, "text", "");
      line.code = Optional<bool>(l, "code", true);
      info.lines.push_back(std::move(line));
    }
    for (const json &j : doc.at("symbols")) {
      DebugSymbol s;
      s.name = Field<std::string>(j, "name");
      s.fullName = Optional<std::string>(j, "fullName", s.name);
      s.kind = Field<std::string>(j, "kind");
      s.type = Field<std::string>(j, "type");
      s.scope = Optional<std::string>(j, "scope", "global");
      s.function = Optional<std::string>(j, "function", "");
      s.direction = Optional<std::string>(j, "direction", "");
      s.file = Optional<std::string>(j, "file", "");
      s.line = Optional<int>(j, "line", 0);
      if (j.contains("address")) {
        s.hasAddress = true;
        s.address = Address(j, "address");
        s.size = Field<uint16_t>(j, "size");
      } else {
        s.value = Optional<uint16_t>(j, "value", 0);
      }
      info.symbols.push_back(std::move(s));
    }
    for (const json &j : doc.at("functions")) {
      DebugFunction f;
      f.name = Field<std::string>(j, "name");
      f.entry = Address(j, "entry");
      f.first = Address(j, "first");
      f.last = Address(j, "last");
      f.file = Optional<std::string>(j, "file", "");
      f.line = Optional<int>(j, "line", 0);
      f.lines = Optional<std::vector<int>>(j, "lines", {});
      info.functions.push_back(std::move(f));
    }
  } catch (const std::exception &e) {
    return MakeError(e.what());
  }
  return info;
}

Result<DebugInfo> ReadDebugInfo(const std::string &path) {
  std::string text;
  if (ReadWholeFile(path, &text) != ReadFileStatus::Ok) {
    return MakeError(fmt::format("cannot open debug information \"{}\"", path));
  }
  auto info = ParseDebugInfo(text);
  if (!info.ok()) return MakeError(fmt::format("{}: {}", path, info.error().message));
  return info;
}

Status CheckDebugInfoMatches(const DebugInfo &info, std::string_view prgBytes, const std::string &infoPath) {
  if (info.programSize != prgBytes.size() || info.programHash != ProgramHash(prgBytes)) {
    return MakeError(
        fmt::format("{}: debug information from another build of "
                    "the program (rebuild with --debug-info)",
                    infoPath));
  }
  return Ok();
}

const DebugFunction *FunctionAt(const DebugInfo &info, uint16_t addr) {
  const DebugFunction *best = nullptr;
  for (const DebugFunction &f : info.functions) {
    if (addr < f.first || addr > f.last) continue;
    if (!best || f.last - f.first < best->last - best->first) best = &f;
  }
  return best;
}

const DebugLine *CodeLineAt(const DebugInfo &info, uint16_t addr) {
  for (const DebugLine &l : info.lines) {
    if (l.code && addr >= l.range.first && addr <= l.range.last) return &l;
  }
  return nullptr;
}

}  // namespace tvx::debug
