// tevix-run --dap: a Debug Adapter Protocol server for one session. Messages
// are framed with a Content-Length header on standard input and output. The
// program runs in slices between which the server looks for requests, so a
// pause request stops a running program.
#include <fmt/format.h>
#include <poll.h>
#include <unistd.h>

#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>

#include "debug/debug_info.h"
#include "debug/disassemble.h"
#include "debug/run_tools.h"
#include "sim/machine.h"
#include "sim/prg.h"
#include "sim/tevix_run.h"
#include "util/readfile.h"

namespace tvx::debug {
namespace {

using nlohmann::json;

constexpr int kThreadId = 1;
constexpr int kGlobalsRef = 1;
constexpr int kRegistersRef = 2;
constexpr int kLocalsRef = 100;  // + frame index

// Reads framed messages from a file descriptor.
class Reader {
 public:
  explicit Reader(int fd) : fd_(fd) {}
  bool Pending() {
    if (Complete()) return true;
    pollfd p{fd_, POLLIN, 0};
    return poll(&p, 1, 0) > 0;
  }
  // The next message's body; nullopt at the end of the input.
  std::optional<std::string> Next() {
    while (!Complete()) {
      char chunk[4096];
      ssize_t n = read(fd_, chunk, sizeof chunk);
      if (n <= 0) return std::nullopt;
      buf_.append(chunk, static_cast<size_t>(n));
    }
    std::string body = buf_.substr(bodyStart_, bodyLength_);
    buf_.erase(0, bodyStart_ + bodyLength_);
    return body;
  }

 private:
  bool Complete() {
    size_t end = buf_.find("\r\n\r\n");
    if (end == std::string::npos) return false;
    size_t length = 0;
    size_t at = buf_.find("Content-Length:");
    if (at != std::string::npos && at < end) length = std::strtoul(buf_.c_str() + at + 15, nullptr, 10);
    bodyStart_ = end + 4;
    bodyLength_ = length;
    return buf_.size() >= bodyStart_ + bodyLength_;
  }
  int fd_;
  std::string buf_;
  size_t bodyStart_ = 0, bodyLength_ = 0;
};

struct Breakpoint {
  int id = 0;
  int line = 0;
  uint16_t address = 0;
  std::string condition;
  std::string hitCondition;
  uint64_t hits = 0;
};

struct Frame {
  uint16_t entry;
  uint16_t callSite;  // address of the JSR
  int spBefore;
};

enum class Mode { Stopped, Running, Over, In, Out };

std::string Base64(const std::string& bytes) {
  static const char* k = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  size_t i = 0;
  for (; i + 2 < bytes.size(); i += 3) {
    unsigned v = static_cast<unsigned char>(bytes[i]) << 16 | static_cast<unsigned char>(bytes[i + 1]) << 8 |
                 static_cast<unsigned char>(bytes[i + 2]);
    out += {k[v >> 18], k[(v >> 12) & 63], k[(v >> 6) & 63], k[v & 63]};
  }
  if (i + 1 == bytes.size()) {
    unsigned v = static_cast<unsigned char>(bytes[i]) << 16;
    out += {k[v >> 18], k[(v >> 12) & 63], '=', '='};
  } else if (i + 2 == bytes.size()) {
    unsigned v = static_cast<unsigned char>(bytes[i]) << 16 | static_cast<unsigned char>(bytes[i + 1]) << 8;
    out += {k[v >> 18], k[(v >> 12) & 63], k[(v >> 6) & 63], '='};
  }
  return out;
}

std::optional<std::string> Unbase64(const std::string& text) {
  std::string out;
  unsigned v = 0;
  int bits = 0;
  for (char c : text) {
    int d = c >= 'A' && c <= 'Z'   ? c - 'A'
            : c >= 'a' && c <= 'z' ? c - 'a' + 26
            : c >= '0' && c <= '9' ? c - '0' + 52
            : c == '+'             ? 62
            : c == '/'             ? 63
                                   : -1;
    if (c == '=') break;
    if (d < 0) return std::nullopt;
    v = v << 6 | static_cast<unsigned>(d);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out += static_cast<char>((v >> bits) & 0xff);
    }
  }
  return out;
}

class Session {
 public:
  Session(Reader& in, std::ostream& out) : in_(in), out_(out) {}

  int Serve() {
    while (!done_) {
      if (mode_ != Mode::Stopped && machine_) {
        RunSlice();
        if (!in_.Pending()) continue;
      }
      auto msg = in_.Next();
      if (!msg) break;
      json request = json::parse(*msg, nullptr, false);
      if (request.is_discarded() || !request.is_object()) continue;
      Handle(request);
    }
    return exitCode_;
  }

 private:
  void Send(json message) {
    message["seq"] = seq_++;
    std::string body = message.dump();
    out_ << "Content-Length: " << body.size() << "\r\n\r\n" << body;
    out_.flush();
  }
  void Event(const std::string& name, json body = json::object()) {
    Send({{"type", "event"}, {"event", name}, {"body", std::move(body)}});
  }
  void Respond(const json& request, json body = json::object()) {
    Send({{"type", "response"},
          {"request_seq", request.value("seq", 0)},
          {"success", true},
          {"command", request.value("command", "")},
          {"body", std::move(body)}});
  }
  void Fail(const json& request, const std::string& message) {
    Send({{"type", "response"},
          {"request_seq", request.value("seq", 0)},
          {"success", false},
          {"command", request.value("command", "")},
          {"message", message},
          {"body", {{"error", {{"id", 1}, {"format", message}, {"showUser", true}}}}}});
  }

  void Handle(const json& req) {
    const std::string cmd = req.value("command", "");
    const json args = req.contains("arguments") ? req["arguments"] : json::object();
    try {
      if (cmd == "initialize") {
        Respond(req, {{"supportsConfigurationDoneRequest", true},
                      {"supportsConditionalBreakpoints", true},
                      {"supportsHitConditionalBreakpoints", true},
                      {"supportsEvaluateForHovers", true},
                      {"supportsSetVariable", true},
                      {"supportsReadMemoryRequest", true},
                      {"supportsWriteMemoryRequest", true},
                      {"supportsDisassembleRequest", true},
                      {"supportsTerminateRequest", true}});
      } else if (cmd == "launch") {
        Launch(req, args);
      } else if (cmd == "disconnect" || cmd == "terminate") {
        Respond(req);
        if (cmd == "terminate" && !ended_) Event("terminated");
        done_ = true;
      } else if (!machine_) {
        Fail(req, "no program is running: launch one first");
      } else if (cmd == "setBreakpoints") {
        Respond(req, {{"breakpoints", SetBreakpoints(args)}});
      } else if (cmd == "setExceptionBreakpoints") {
        Respond(req, {{"breakpoints", json::array()}});
      } else if (cmd == "configurationDone") {
        Respond(req);
        if (stopOnEntry_) {
          Stopped("entry");
        } else {
          Resume(Mode::Running);
        }
      } else if (cmd == "threads") {
        Respond(req, {{"threads", json::array({{{"id", kThreadId}, {"name", "C64"}}})}});
      } else if (cmd == "continue") {
        Respond(req, {{"allThreadsContinued", true}});
        Resume(Mode::Running);
      } else if (cmd == "next" || cmd == "stepIn" || cmd == "stepOut") {
        Respond(req);
        Resume(cmd == "next" ? Mode::Over : cmd == "stepIn" ? Mode::In : Mode::Out);
      } else if (cmd == "pause") {
        Respond(req);
        if (mode_ != Mode::Stopped) Stopped("pause");
      } else if (cmd == "stackTrace") {
        Respond(req, StackTrace());
      } else if (cmd == "scopes") {
        Respond(req, Scopes(args.value("frameId", 0)));
      } else if (cmd == "variables") {
        Respond(req, {{"variables", Variables(args.value("variablesReference", 0))}});
      } else if (cmd == "setVariable") {
        SetVariable(req, args);
      } else if (cmd == "evaluate") {
        Evaluate(req, args);
      } else if (cmd == "readMemory") {
        ReadMemory(req, args);
      } else if (cmd == "writeMemory") {
        WriteMemory(req, args);
      } else if (cmd == "disassemble") {
        DisassembleRequest(req, args);
      } else {
        Fail(req, fmt::format("unsupported request \"{}\"", cmd));
      }
    } catch (const std::exception& e) {
      Fail(req, fmt::format("bad arguments for \"{}\": {}", cmd, e.what()));
    }
  }

  void Launch(const json& req, const json& args) {
    if (machine_) return Fail(req, "a program is already launched");
    std::string program = args.value("program", "");
    std::string infoPath = args.value("debugInfo", "");
    if (program.empty()) return Fail(req, "launch: \"program\" (the .prg file) is missing");
    if (infoPath.empty()) return Fail(req, "launch: \"debugInfo\" (from tevix build --debug-info) is missing");
    std::string bytes;
    if (ReadWholeFile(program, &bytes) != ReadFileStatus::Ok) {
      return Fail(req, fmt::format("launch: cannot open program \"{}\"", program));
    }
    auto prg = sim::ReadPrgFile(program);
    if (!prg.ok()) return Fail(req, "launch: " + prg.error().message);
    auto info = ReadDebugInfo(infoPath);
    if (!info.ok()) return Fail(req, "launch: " + info.error().message);
    if (Status st = CheckDebugInfoMatches(*info, bytes, infoPath); !st.ok()) {
      return Fail(req, "launch: " + st.error().message);
    }
    info_ = std::make_unique<DebugInfo>(std::move(info).value());
    sim::C64RunOptions options;
    options.input = args.value("input", "");
    if (args.contains("maxCycles")) options.maxCycles = args["maxCycles"].get<uint64_t>();
    stopOnEntry_ = args.value("stopOnEntry", false);
    machine_ = std::make_unique<sim::C64Machine>(*prg, options);
    Respond(req);
    Event("initialized");
  }

  // --- breakpoints

  json SetBreakpoints(const json& args) {
    std::string path = args.at("source").value("path", "");
    std::vector<Breakpoint>& list = breakpoints_[path];
    list.clear();
    json out = json::array();
    for (const json& b : args.value("breakpoints", json::array())) {
      int line = b.at("line").get<int>();
      // The first line at or after the one asked for that has code.
      const DebugLine* best = nullptr;
      for (const DebugLine& l : info_->lines) {
        if (!l.code || !SameFile(l.range.file, path) || l.range.line < line) continue;
        if (!best || l.range.line < best->range.line ||
            (l.range.line == best->range.line && l.range.first < best->range.first)) {
          best = &l;
        }
      }
      json r = {{"id", nextBreakpointId_}};
      if (!best) {
        r["verified"] = false;
        r["line"] = line;
        r["message"] = "no code at or after this line";
      } else {
        Breakpoint bp;
        bp.id = nextBreakpointId_;
        bp.line = best->range.line;
        bp.address = best->range.first;
        bp.condition = b.value("condition", "");
        bp.hitCondition = b.value("hitCondition", "");
        list.push_back(bp);
        r["verified"] = true;
        r["line"] = bp.line;
      }
      ++nextBreakpointId_;
      out.push_back(r);
    }
    byAddress_.clear();
    for (auto& [file, bps] : breakpoints_) {
      for (Breakpoint& bp : bps) byAddress_[bp.address].push_back(&bp);
    }
    return out;
  }

  static bool SameFile(const std::string& a, const std::string& b) {
    if (a == b) return true;
    char ra[PATH_MAX], rb[PATH_MAX];
    return realpath(a.c_str(), ra) && realpath(b.c_str(), rb) && std::string(ra) == rb;
  }

  // Whether a breakpoint at pc stops the program now (counting its hit).
  bool BreakpointHits(uint16_t pc) {
    auto it = byAddress_.find(pc);
    if (it == byAddress_.end()) return false;
    bool stop = false;
    for (Breakpoint* bp : it->second) {
      if (!bp->condition.empty()) {
        auto v = EvalValue(bp->condition);
        if (!v || *v == 0) continue;
      }
      ++bp->hits;
      if (!bp->hitCondition.empty()) {
        std::string h = bp->hitCondition;
        size_t k = h.find_first_not_of(" >=%");
        std::string op = h.substr(0, k);
        op.erase(std::remove(op.begin(), op.end(), ' '), op.end());
        auto n = sim::ParseRunNumber(h.substr(k == std::string::npos ? h.size() : k));
        if (!n) continue;
        bool ok = op == ">="  ? bp->hits >= *n
                  : op == ">" ? bp->hits > *n
                  : op == "%" ? *n && bp->hits % *n == 0
                              : bp->hits == *n;
        if (!ok) continue;
      }
      stop = true;
    }
    return stop;
  }

  // --- running

  void Resume(Mode mode) {
    if (ended_) return;
    if (programStopped_) return Finish();
    mode_ = mode;
    startDepth_ = frames_.size();
    const DebugLine* l = CodeLineAt(*info_, machine_->GetCpu().regs.pc);
    startLine_ = l ? l->range.line : -1;
    startFile_ = l ? l->range.file : "";
    firstStep_ = true;
    Event("continued", {{"threadId", kThreadId}, {"allThreadsContinued", true}});
  }

  void RunSlice() {
    for (int k = 0; k < 20000 && mode_ != Mode::Stopped; ++k) {
      sim::Cpu& cpu = machine_->GetCpu();
      const uint16_t pc = cpu.regs.pc;
      if (!firstStep_) {
        if (BreakpointHits(pc)) return Stopped("breakpoint");
        if (StepDone(pc)) return Stopped("step");
      }
      firstStep_ = false;
      const int sp = cpu.regs.sp;
      const sim::Memory& mem = machine_->GetMemory();
      const uint8_t op = mem[pc];
      const uint16_t target =
          static_cast<uint16_t>(mem[static_cast<uint16_t>(pc + 1)] | mem[static_cast<uint16_t>(pc + 2)] << 8);
      size_t printed = machine_->Output().size();
      sim::StopReason r = machine_->Step();
      if (machine_->Output().size() > printed) {
        Event("output", {{"category", "stdout"}, {"output", sim::PetsciiToText(machine_->Output().substr(printed))}});
      }
      if (op == 0x20 && cpu.regs.sp == static_cast<uint8_t>(sp - 2) && cpu.regs.pc == target) {
        frames_.push_back({target, pc, sp});
      } else {
        while (!frames_.empty() && cpu.regs.sp >= frames_.back().spBefore) frames_.pop_back();
      }
      if (r == sim::StopReason::Returned) return Finish();
      if (r != sim::StopReason::Running) {
        programStopped_ = true;
        reason_ = r;
        std::string message = r == sim::StopReason::CycleLimit
                                  ? fmt::format("cycle limit of {} reached", machine_->MaxCycles())
                                  : cpu.StopMessage();
        return Stopped("exception", message);
      }
      if (mode_ == Mode::Out && frames_.size() < startDepth_) {
        // Back in the caller, in the middle of the call's line: go on to
        // its next line.
        mode_ = Mode::Over;
        startDepth_ = frames_.size();
        const DebugLine* l = CodeLineAt(*info_, cpu.regs.pc);
        startLine_ = l ? l->range.line : -1;
        startFile_ = l ? l->range.file : "";
      }
    }
  }

  bool StepDone(uint16_t pc) {
    if (mode_ == Mode::Running || mode_ == Mode::Out) return false;
    const DebugLine* l = CodeLineAt(*info_, pc);
    if (!l) return false;
    bool otherLine = l->range.line != startLine_ || l->range.file != startFile_ || pc == l->range.first;
    if (mode_ == Mode::In) return otherLine || frames_.size() != startDepth_;
    return frames_.size() <= startDepth_ && otherLine;
  }

  void Stopped(const std::string& reason, const std::string& text = "") {
    mode_ = Mode::Stopped;
    json body = {{"reason", reason}, {"threadId", kThreadId}, {"allThreadsStopped", true}};
    if (!text.empty()) {
      body["description"] = text;
      body["text"] = text;
    }
    Event("stopped", body);
  }

  void Finish() {
    mode_ = Mode::Stopped;
    ended_ = true;
    sim::StopReason r = programStopped_ ? reason_ : sim::StopReason::Returned;
    exitCode_ = r == sim::StopReason::Returned     ? sim::kExitReturned
                : r == sim::StopReason::CycleLimit ? sim::kExitCycleLimit
                                                   : sim::kExitStopped;
    Event("exited", {{"exitCode", exitCode_}});
    Event("terminated");
  }

  // --- inspection

  // The source line of an address: its code line, or for an address in
  // ROM or unknown code the line of the innermost call from the program.
  const DebugLine* LineFor(uint16_t pc, size_t depth) const {
    if (const DebugLine* l = CodeLineAt(*info_, pc)) return l;
    for (size_t k = depth; k-- > 0;) {
      if (const DebugLine* l = CodeLineAt(*info_, frames_[k].callSite)) return l;
    }
    return nullptr;
  }

  std::string FrameName(size_t depth) const {
    if (depth == 0) return "(top level)";
    uint16_t entry = frames_[depth - 1].entry;
    for (const DebugFunction& f : info_->functions) {
      if (f.entry == entry) return f.name;
    }
    return fmt::format("${:04x}", entry);
  }

  // Frame 0 is the innermost; frame k's depth is frames_.size() - k.
  json StackTrace() const {
    json frames = json::array();
    for (size_t k = 0; k <= frames_.size(); ++k) {
      size_t depth = frames_.size() - k;
      uint16_t pc = k == 0 ? machine_->GetCpu().regs.pc : frames_[depth].callSite;
      json f = {{"id", k},
                {"name", FrameName(depth)},
                {"line", 0},
                {"column", 0},
                {"instructionPointerReference", fmt::format("0x{:04x}", pc)}};
      if (const DebugLine* l = LineFor(pc, depth)) {
        f["line"] = l->range.line;
        f["column"] = 1;
        std::string name = l->range.file.substr(l->range.file.rfind('/') + 1);
        f["source"] = {{"name", name}, {"path", l->range.file}};
      }
      frames.push_back(std::move(f));
    }
    return {{"stackFrames", frames}, {"totalFrames", frames.size()}};
  }

  json Scopes(int frameId) const {
    return {{"scopes",
             json::array({{{"name", "Locals"}, {"variablesReference", kLocalsRef + frameId}, {"expensive", false}},
                          {{"name", "Globals"}, {"variablesReference", kGlobalsRef}, {"expensive", false}},
                          {{"name", "Registers"}, {"variablesReference", kRegistersRef}, {"expensive", false}}})}};
  }

  unsigned ReadValue(const DebugSymbol& s) const {
    const sim::Memory& m = machine_->GetMemory();
    return s.size == 2 ? m[s.address] | m[static_cast<uint16_t>(s.address + 1)] << 8 : m[s.address];
  }

  json VariableOf(const DebugSymbol& s) const {
    json v = {{"name", s.name}, {"type", s.type}, {"evaluateName", s.fullName}, {"variablesReference", 0}};
    if (!s.hasAddress) {
      v["value"] = std::to_string(s.value);
    } else if (s.type == "BYTE" || s.type == "WORD") {
      unsigned value = ReadValue(s);
      v["value"] = s.size == 2 ? fmt::format("{} (${:04x})", value, value) : fmt::format("{} (${:02x})", value, value);
      v["memoryReference"] = fmt::format("0x{:04x}", s.address);
    } else {
      v["value"] = fmt::format("${:04x}", s.address);
      v["memoryReference"] = fmt::format("0x{:04x}", s.address);
    }
    return v;
  }

  std::string FunctionOfFrame(int frameId) const {
    if (frameId < 0 || static_cast<size_t>(frameId) >= frames_.size() + 1) return "";
    size_t depth = frames_.size() - static_cast<size_t>(frameId);
    if (depth == 0) return "";
    uint16_t entry = frames_[depth - 1].entry;
    for (const DebugFunction& f : info_->functions) {
      if (f.entry == entry) return f.name;
    }
    return "";
  }

  json Registers() const {
    const sim::Registers& r = machine_->GetCpu().regs;
    json vars = json::array();
    auto add = [&](const char* name, unsigned value, int digits) {
      vars.push_back({{"name", name}, {"value", fmt::format("${:0{}x}", value, digits)}, {"variablesReference", 0}});
    };
    add("PC", r.pc, 4);
    add("A", r.a, 2);
    add("X", r.x, 2);
    add("Y", r.y, 2);
    add("SP", r.sp, 2);
    add("P", r.p, 2);
    const char* flags = "NV-BDIZC";
    for (int bit = 7; bit >= 0; --bit) {
      if (flags[7 - bit] == '-' || flags[7 - bit] == 'B') continue;
      std::string name(1, flags[7 - bit]);
      vars.push_back({{"name", name}, {"value", std::to_string((r.p >> bit) & 1)}, {"variablesReference", 0}});
    }
    return vars;
  }

  json Variables(int ref) const {
    if (ref == kRegistersRef) return Registers();
    json vars = json::array();
    std::string fn;
    if (ref >= kLocalsRef) {
      fn = FunctionOfFrame(ref - kLocalsRef);
      if (fn.empty()) return vars;
    } else if (ref != kGlobalsRef) {
      return vars;
    }
    for (const DebugSymbol& s : info_->symbols) {
      bool global = s.scope == "global";
      if (ref == kGlobalsRef ? global && s.kind != "string" : !global && s.function == fn)
        vars.push_back(VariableOf(s));
    }
    return vars;
  }

  const DebugSymbol* FindSymbol(const std::string& name, const std::string& fn) const {
    const DebugSymbol* global = nullptr;
    for (const DebugSymbol& s : info_->symbols) {
      if (!fn.empty() && s.function == fn && s.name == name) return &s;
      if (s.fullName == name && !global) global = &s;
    }
    return global;
  }

  bool SetRegister(const std::string& name, unsigned value) {
    sim::Registers& r = machine_->GetCpu().regs;
    static const std::map<std::string, int> kFlagBits = {{"N", 7}, {"V", 6}, {"D", 3}, {"I", 2}, {"Z", 1}, {"C", 0}};
    if (name == "PC")
      r.pc = static_cast<uint16_t>(value);
    else if (name == "A")
      r.a = static_cast<uint8_t>(value);
    else if (name == "X")
      r.x = static_cast<uint8_t>(value);
    else if (name == "Y")
      r.y = static_cast<uint8_t>(value);
    else if (name == "SP")
      r.sp = static_cast<uint8_t>(value);
    else if (name == "P")
      r.p = static_cast<uint8_t>(value | sim::kFlagU);
    else if (auto it = kFlagBits.find(name); it != kFlagBits.end()) {
      r.p = static_cast<uint8_t>(value ? r.p | 1u << it->second : r.p & ~(1u << it->second));
    } else {
      return false;
    }
    return true;
  }

  void SetVariable(const json& req, const json& args) {
    const int ref = args.at("variablesReference").get<int>();
    const std::string name = args.at("name").get<std::string>();
    const std::string text = args.at("value").get<std::string>();
    auto value = sim::ParseRunNumber(text);
    if (!value || *value > 0xffff) return Fail(req, fmt::format("\"{}\" is not a number from 0 to $ffff", text));
    if (ref == kRegistersRef) {
      if (!SetRegister(name, static_cast<unsigned>(*value))) return Fail(req, fmt::format("no register {}", name));
      for (const json& v : Registers()) {
        if (v["name"] == name) return Respond(req, {{"value", v["value"]}});
      }
    }
    std::string fn = ref >= kLocalsRef ? FunctionOfFrame(ref - kLocalsRef) : "";
    const DebugSymbol* s = nullptr;
    for (const DebugSymbol& c : info_->symbols) {
      if (c.name == name && (ref == kGlobalsRef ? c.scope == "global" : c.function == fn)) s = &c;
    }
    if (!s || !s->hasAddress || (s->type != "BYTE" && s->type != "WORD")) {
      return Fail(req, fmt::format("{} is not a BYTE or WORD variable", name));
    }
    if (s->size == 1 && *value > 0xff) return Fail(req, fmt::format("{} is a BYTE: {} does not fit", name, text));
    sim::Memory& m = machine_->GetMemory();
    m[s->address] = static_cast<uint8_t>(*value);
    if (s->size == 2) m[static_cast<uint16_t>(s->address + 1)] = static_cast<uint8_t>(*value >> 8);
    Respond(req, {{"value", VariableOf(*s)["value"]}});
  }

  // A name (a variable of the current FUNC, a full name, a register) or an
  // address ($c000: the byte there).
  std::optional<unsigned> EvalValue(const std::string& expr) const {
    std::string e = expr;
    while (!e.empty() && e.back() == ' ') e.pop_back();
    while (!e.empty() && e.front() == ' ') e.erase(0, 1);
    // "name = value" and "name == value" compare.
    for (const char* op : {"==", "!=", "="}) {
      if (size_t at = e.find(op); at != std::string::npos) {
        auto lhs = EvalValue(e.substr(0, at));
        auto rhs = EvalValue(e.substr(at + std::string(op).size()));
        if (!lhs || !rhs) return std::nullopt;
        bool eq = *lhs == *rhs;
        return std::string(op) == "!=" ? !eq : eq;
      }
    }
    if (auto n = sim::ParseRunNumber(e)) {
      if (e[0] == '$' || e.starts_with("0x")) {
        if (*n > 0xffff) return std::nullopt;
        return machine_->GetMemory()[static_cast<uint16_t>(*n)];
      }
      return static_cast<unsigned>(*n);
    }
    if (const DebugSymbol* s = FindSymbol(e, FunctionOfFrame(0))) {
      return s->hasAddress ? ReadValue(*s) : s->value;
    }
    for (const json& v : Registers()) {
      if (v["name"] == e) {
        std::string text = v["value"];
        return static_cast<unsigned>(*sim::ParseRunNumber(text));
      }
    }
    return std::nullopt;
  }

  void Evaluate(const json& req, const json& args) {
    std::string expr = args.at("expression").get<std::string>();
    int frameId = args.value("frameId", 0);
    if (const DebugSymbol* s = FindSymbol(expr, FunctionOfFrame(frameId))) {
      json v = VariableOf(*s);
      json body = {{"result", v["value"]}, {"type", s->type}, {"variablesReference", 0}};
      if (v.contains("memoryReference")) body["memoryReference"] = v["memoryReference"];
      return Respond(req, body);
    }
    auto value = EvalValue(expr);
    if (!value) return Fail(req, fmt::format("cannot evaluate \"{}\": not a variable, register or address", expr));
    json body = {{"result", fmt::format("{} (${:02x})", *value, *value)}, {"variablesReference", 0}};
    if (auto n = sim::ParseRunNumber(expr); n && (expr[0] == '$' || expr.starts_with("0x"))) {
      body["memoryReference"] = fmt::format("0x{:04x}", *n);
    }
    Respond(req, body);
  }

  static std::optional<unsigned> Address(const json& args, const char* name, int offset) {
    auto n = sim::ParseRunNumber(args.at(name).get<std::string>());
    if (!n) return std::nullopt;
    long long a = static_cast<long long>(*n) + offset;
    if (a < 0 || a > 0xffff) return std::nullopt;
    return static_cast<unsigned>(a);
  }

  void ReadMemory(const json& req, const json& args) {
    auto start = Address(args, "memoryReference", args.value("offset", 0));
    if (!start) return Fail(req, "readMemory: the address is outside $0000-$ffff");
    unsigned count = std::min<unsigned>(args.value("count", 0u), 0x10000 - *start);
    std::string bytes;
    for (unsigned k = 0; k < count; ++k)
      bytes += static_cast<char>(machine_->GetMemory()[static_cast<uint16_t>(*start + k)]);
    Respond(req, {{"address", fmt::format("0x{:04x}", *start)}, {"data", Base64(bytes)}});
  }

  void WriteMemory(const json& req, const json& args) {
    auto start = Address(args, "memoryReference", args.value("offset", 0));
    auto data = Unbase64(args.at("data").get<std::string>());
    if (!start || !data) return Fail(req, "writeMemory: bad address or data");
    if (*start + data->size() > 0x10000) return Fail(req, "writeMemory: the data runs past $ffff");
    for (size_t k = 0; k < data->size(); ++k) {
      machine_->GetMemory()[static_cast<uint16_t>(*start + k)] = static_cast<uint8_t>((*data)[k]);
    }
    Respond(req, {{"offset", 0}, {"bytesWritten", data->size()}});
  }

  void DisassembleRequest(const json& req, const json& args) {
    auto base = Address(args, "memoryReference", args.value("offset", 0));
    if (!base) return Fail(req, "disassemble: the address is outside $0000-$ffff");
    int skip = args.value("instructionOffset", 0);
    int count = args.at("instructionCount").get<int>();
    const sim::Memory& mem = machine_->GetMemory();
    // Before the address: start far enough back that decoding forward
    // meets the address itself.
    unsigned addr = *base;
    if (skip < 0) {
      unsigned back = static_cast<unsigned>(-skip);
      for (unsigned from = *base > 3 * back ? *base - 3 * back : 0; from <= *base; ++from) {
        std::vector<unsigned> starts;
        unsigned a = from;
        while (a < *base) {
          starts.push_back(a);
          a += Disassemble(mem, static_cast<uint16_t>(a)).length;
        }
        if (a == *base && starts.size() >= back) {
          addr = starts[starts.size() - back];
          break;
        }
      }
      skip = 0;
    }
    for (; skip > 0; --skip) addr += Disassemble(mem, static_cast<uint16_t>(addr)).length;
    json out = json::array();
    for (int k = 0; k < count; ++k) {
      if (addr > 0xffff) {
        out.push_back({{"address", "0x10000"}, {"instruction", ""}, {"presentationHint", "invalid"}});
        continue;
      }
      Disassembled d = Disassemble(mem, static_cast<uint16_t>(addr));
      json ins = {{"address", fmt::format("0x{:04x}", addr)}, {"instructionBytes", d.bytes}, {"instruction", d.text}};
      if (const DebugLine* l = CodeLineAt(*info_, static_cast<uint16_t>(addr))) {
        ins["location"] = {{"path", l->range.file}};
        ins["line"] = l->range.line;
      }
      out.push_back(std::move(ins));
      addr += d.length;
    }
    Respond(req, {{"instructions", out}});
  }

  Reader& in_;
  std::ostream& out_;
  int seq_ = 1;
  bool done_ = false;
  bool ended_ = false;
  int exitCode_ = 0;
  std::unique_ptr<DebugInfo> info_;
  std::unique_ptr<sim::C64Machine> machine_;
  bool stopOnEntry_ = false;
  Mode mode_ = Mode::Stopped;
  bool firstStep_ = false;
  bool programStopped_ = false;
  sim::StopReason reason_ = sim::StopReason::Running;
  size_t startDepth_ = 0;
  int startLine_ = -1;
  std::string startFile_;
  std::vector<Frame> frames_;
  std::map<std::string, std::vector<Breakpoint>> breakpoints_;
  std::map<uint16_t, std::vector<Breakpoint*>> byAddress_;
  int nextBreakpointId_ = 1;
};

}  // namespace

int RunDebugAdapter(int inFd, std::ostream& out, Out& err) {
  Reader reader(inFd);
  Session session(reader, out);
  return session.Serve();
}

}  // namespace tvx::debug
