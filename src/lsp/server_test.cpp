// Protocol tests: framed JSON-RPC messages fed to the server in-process,
// with the answers and notifications it sends read back.
#include "lsp/server.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <nlohmann/json.hpp>

#include "lsp/framing.h"
#include "lsp/uri.h"

namespace tvx::lsp {
namespace {

using Json = nlohmann::json;

class LspTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/tevix-lsp-test-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    ServerOptions opts;
    opts.cacheDir = dir_ + "/cache";
    opts.assembleOnSave = false;
    server_ = std::make_unique<Server>([this](const std::string& body) { sent_.push_back(Json::parse(body)); }, opts);
  }
  void TearDown() override { std::system(("rm -rf '" + dir_ + "'").c_str()); }

  std::string Path(const std::string& name) { return dir_ + "/" + name; }
  std::string Uri(const std::string& name) { return PathToUri(Path(name)); }

  void WriteFile(const std::string& name, const std::string& text) {
    std::ofstream(Path(name)) << text;
  }

  // Sends a message; returns what the server sent in answer.
  std::vector<Json> Send(const Json& msg) {
    sent_.clear();
    server_->Handle(msg.dump(-1, ' ', false, Json::error_handler_t::replace));
    return sent_;
  }

  Json Request(const std::string& method, Json params) {
    Json msg = {{"jsonrpc", "2.0"}, {"id", ++id_}, {"method", method}, {"params", std::move(params)}};
    for (const Json& m : Send(msg)) {
      if (m.contains("id") && m["id"] == id_) return m;
    }
    ADD_FAILURE() << "no response to " << method;
    return Json();
  }

  void Initialize() { Request("initialize", {{"capabilities", Json::object()}}); }

  // Opens a file (written to disk too); returns the diagnostics published
  // for each URI.
  std::map<std::string, Json> Open(const std::string& name, const std::string& text) {
    WriteFile(name, text);
    return Diagnostics(Send({{"jsonrpc", "2.0"},
                             {"method", "textDocument/didOpen"},
                             {"params", {{"textDocument", {{"uri", Uri(name)}, {"languageId", "tevix"}, {"version", 1}, {"text", text}}}}}}));
  }

  std::map<std::string, Json> Change(const std::string& name, const std::string& text) {
    return Diagnostics(Send({{"jsonrpc", "2.0"},
                             {"method", "textDocument/didChange"},
                             {"params", {{"textDocument", {{"uri", Uri(name)}, {"version", 2}}},
                                         {"contentChanges", Json::array({{{"text", text}}})}}}}));
  }

  static std::map<std::string, Json> Diagnostics(const std::vector<Json>& msgs) {
    std::map<std::string, Json> out;
    for (const Json& m : msgs) {
      if (m.value("method", "") == "textDocument/publishDiagnostics") out[m["params"]["uri"]] = m["params"]["diagnostics"];
    }
    return out;
  }

  Json At(const std::string& method, const std::string& name, int line, int character, Json extra = Json::object()) {
    Json params = {{"textDocument", {{"uri", Uri(name)}}}, {"position", {{"line", line}, {"character", character}}}};
    params.update(extra);
    return Request(method, params);
  }

  std::string dir_;
  std::unique_ptr<Server> server_;
  std::vector<Json> sent_;
  int id_ = 0;
};

const char* kLibrary =
    "BYTE counter = 0\n"
    "// Adds two numbers.\n"
    "FUNC add ( {BYTE a} {BYTE b} out:{BYTE sum} )\n"
    "  sum = a + b\n"
    "FEND\n";

const char* kMain =
    "#INCLUDE \"lib.tvx\"\n"          // 0
    "#DEFINE LIMIT 10\n"              // 1
    "BYTE x = 5\n"                    // 2
    "BYTE CONST MAX = 200\n"          // 3
    "WORD ptr @ $FB\n"                // 4
    "BYTE a = 1\n"                    // 5
    "LABEL top\n"                     // 6
    "add(x, a, x)\n"                  // 7
    "counter = counter + LIMIT\n"     // 8
    "x = MAX\n"                       // 9
    "FUNC twice ( io:x {BYTE a} )\n"  // 10
    "  x = a + a\n"                   // 11
    "FEND\n"                          // 12
    "twice(x, a)\n"                   // 13
    "ptr = 1000\n"                    // 14
    "GOTO top\n";                     // 15

TEST(FrameReaderTest, CutsFramesFromPiecesAndSkipsBadHeaders) {
  struct Case {
    const char* name;
    std::vector<std::string> pieces;
    std::vector<std::string> bodies;  // "!" + error for a bad frame
  };
  std::string two = FrameMessage("{\"a\":1}") + FrameMessage("{}");
  std::vector<Case> cases = {
      {"whole", {two}, {"{\"a\":1}", "{}"}},
      {"byte by byte", {}, {"{\"a\":1}", "{}"}},
      {"lf line ends and other headers", {"Content-Type: x\nContent-Length: 2\n\n{}"}, {"{}"}},
      {"no length", {"Content-Type: x\r\n\r\n" + FrameMessage("{}")}, {"!message header without a valid Content-Length", "{}"}},
      {"bad length", {"Content-Length: 1x\r\n\r\n" + FrameMessage("{}")}, {"!message header without a valid Content-Length", "{}"}},
      {"too long", {"Content-Length: 99999999999\r\n\r\n"}, {"!message too long"}},
      {"incomplete body", {"Content-Length: 5\r\n\r\n{}"}, {}},
  };
  for (char c : two) cases[1].pieces.emplace_back(1, c);
  for (const Case& c : cases) {
    FrameReader r;
    std::vector<std::string> got;
    for (const std::string& p : c.pieces) {
      r.Feed(p);
      Frame f;
      while (r.Next(f)) got.push_back(f.error.empty() ? f.body : "!" + f.error);
    }
    EXPECT_EQ(got, c.bodies) << c.name;
  }
}

TEST_F(LspTest, MalformedMessagesGetErrorsAndTheServerGoesOn) {
  struct Case {
    const char* name;
    std::string body;
    int code;
  };
  std::vector<Case> before = {
      {"request before initialize", R"({"jsonrpc":"2.0","id":1,"method":"textDocument/hover","params":{}})", -32002},
  };
  std::vector<Case> cases = {
      {"not json", "{\"jsonrpc\":", -32700},
      {"not an object", "[1,2]", -32600},
      {"no method", R"({"jsonrpc":"2.0","id":3})", -32600},
      {"method not a string", R"({"jsonrpc":"2.0","id":3,"method":7})", -32600},
      {"unknown method", R"({"jsonrpc":"2.0","id":3,"method":"no/such"})", -32601},
      {"params missing", R"({"jsonrpc":"2.0","id":3,"method":"textDocument/hover","params":{}})", -32602},
      {"params of the wrong type", R"({"jsonrpc":"2.0","id":3,"method":"textDocument/definition","params":{"textDocument":{"uri":5},"position":{}}})", -32602},
  };
  auto run = [&](const Case& c) {
    sent_.clear();
    server_->Handle(c.body);
    ASSERT_EQ(sent_.size(), 1u) << c.name;
    EXPECT_EQ(sent_[0]["error"]["code"], c.code) << c.name;
  };
  for (const Case& c : before) run(c);
  Initialize();
  for (const Case& c : cases) run(c);
  // A bad notification gets no answer, and the server still works.
  server_->Handle(R"({"jsonrpc":"2.0","method":"textDocument/didOpen","params":{"textDocument":7}})");
  auto diags = Open("main.tvx", "BYTE x\nx = 1\n");
  EXPECT_TRUE(diags.count(Uri("main.tvx")));
  EXPECT_TRUE(Request("shutdown", nullptr).contains("result"));
  EXPECT_EQ(Request("textDocument/hover", {})["error"]["code"], -32600);
  Send({{"jsonrpc", "2.0"}, {"method", "exit"}});
  EXPECT_TRUE(server_->Exited());
  EXPECT_EQ(server_->ExitCode(), 0);
}

TEST_F(LspTest, DiagnosticsAtTheirLinesWithTheOffendingWord) {
  Initialize();
  WriteFile("bad_lib.tvx", "BYTE q\nq = nope\n");
  struct Case {
    const char* name;
    std::string text;
    std::string file;  // where the diagnostic is published
    int line, start, end, severity;
    std::string message;
  };
  std::vector<Case> cases = {
      {"unknown variable", "BYTE x\nx = 1\ny = 3\n", "main.tvx", 2, 0, 1, 1, "LET: unknown variable \"y\""},
      {"error in an included file", "#INCLUDE \"bad_lib.tvx\"\n", "bad_lib.tvx", 1, 4, 8, 1, "nope"},
      {"missing include", "BYTE x\n#INCLUDE \"gone.tvx\"\n", "main.tvx", 1, 0, 19, 1, "include not found"},
      {"block left open", "BYTE x\nIF x = 1\n  x = 2\n", "main.tvx", 1, 0, 8, 1, "IF: block not closed"},
      {"FUNC parameter not declared", "FUNC f ( nothere )\nFEND\n", "main.tvx", 0, 9, 16, 1, "parameter \"nothere\" not declared"},
      {"warning", "BYTE x\nBYTE unused\nx = 1\n", "main.tvx", 1, 5, 11, 2, "variable 'unused'"},
      // A library file's error is shown at the #INCLUDE that reads it.
      {"error in the embedded library", "BYTE x\nBYTE sid\n#INCLUDE <c64defs.tvx>\n", "main.tvx", 2, 0, 22, 1,
       "<embedded>/c64defs.tvx:6: WORD: symbol \"sid\" already declared"},
  };
  for (const Case& c : cases) {
    auto diags = Open("main.tvx", c.text);
    ASSERT_TRUE(diags.count(Uri(c.file))) << c.name;
    const Json& list = diags[Uri(c.file)];
    bool found = false;
    for (const Json& d : list) {
      if (d["message"].get<std::string>().find(c.message) == std::string::npos) continue;
      found = true;
      EXPECT_EQ(d["range"]["start"]["line"], c.line) << c.name;
      EXPECT_EQ(d["range"]["start"]["character"], c.start) << c.name;
      EXPECT_EQ(d["range"]["end"]["character"], c.end) << c.name;
      EXPECT_EQ(d["severity"], c.severity) << c.name;
    }
    EXPECT_TRUE(found) << c.name << ": " << list.dump();
  }
  // Fixed, the file's diagnostics are cleared.
  auto diags = Change("main.tvx", "BYTE x\nx = 1\n");
  EXPECT_EQ(diags[Uri("main.tvx")], Json::array());
}

TEST_F(LspTest, EveryHalfTypedProgramGetsDiagnostics) {
  Initialize();
  std::string full = kMain;
  WriteFile("lib.tvx", kLibrary);
  Open("main.tvx", "");
  // Each prefix of the program is a state the editor passes through.
  for (size_t n = 0; n <= full.size(); n += 3) {
    auto diags = Change("main.tvx", full.substr(0, n));
    ASSERT_TRUE(diags.count(Uri("main.tvx"))) << n;
  }
  std::vector<std::string> broken = {
      "FUNC", "FUNC f (", "FUNC f ( {BYTE", "FUNC f ( {BYTE a} )\nFEND\nf(", "SCRIPT\nprint(\"x\"", "SCRIPT MACRO m(",
      "ASM\n lda #", "#INCLUDE", "#INCLUDE <", "#INCLUDE \"", "#IFDEF", "\"", "BYTE x = \"", "@m(", "x = (((((",
      "#PRAGMA", "SWITCH\nCASE", "FOR x = 1 TO", "WORD w = @", "#DEFINE", "BYTE \xff\xfe = 1",
  };
  for (const std::string& text : broken) {
    auto diags = Change("main.tvx", text);
    EXPECT_TRUE(diags.count(Uri("main.tvx"))) << text;
    for (const char* m : {"textDocument/hover", "textDocument/definition", "textDocument/completion",
                          "textDocument/signatureHelp", "textDocument/documentSymbol", "textDocument/references"}) {
      Json r = At(m, "main.tvx", 0, static_cast<int>(text.size() / 2));
      EXPECT_TRUE(r.contains("result")) << m << " on " << text << ": " << r.dump();
    }
  }
}

TEST_F(LspTest, DefinitionOfEachKindOfName) {
  Initialize();
  WriteFile("lib.tvx", kLibrary);
  std::string main = std::string(kMain) +
                     "SCRIPT LIBRARY\n"       // 16
                     "def helper(n):\n"       // 17
                     "  return n\n"           // 18
                     "ENDSCRIPT\n"            // 19
                     "SCRIPT MACRO m(v)\n"    // 20
                     "print(helper(v))\n"     // 21
                     "ENDSCRIPT\n"            // 22
                     "@m(1)\n";               // 23
  Open("main.tvx", main);
  struct Case {
    const char* name;
    int line, character;
    std::string file;
    int defLine, defCharacter;
  };
  std::vector<Case> cases = {
      {"FUNC in an included file", 7, 1, "lib.tvx", 2, 5},
      {"global in an included file", 8, 0, "lib.tvx", 0, 5},
      {"define", 8, 22, "main.tvx", 1, 8},
      {"constant", 9, 5, "main.tvx", 3, 11},
      {"label", 15, 6, "main.tvx", 6, 6},
      {"global named as a FUNC parameter", 10, 16, "main.tvx", 2, 5},
      {"local declared in a FUNC line", 11, 7, "main.tvx", 10, 24},
      {"global of the same name outside the FUNC", 13, 9, "main.tvx", 5, 5},
      {"absolute variable", 14, 1, "main.tvx", 4, 5},
      {"script function", 21, 7, "main.tvx", 17, 4},
      {"macro", 23, 1, "main.tvx", 20, 13},
      {"included file", 0, 12, "lib.tvx", 0, 0},
  };
  for (const Case& c : cases) {
    Json r = At("textDocument/definition", "main.tvx", c.line, c.character)["result"];
    ASSERT_TRUE(r.is_object()) << c.name << ": " << r.dump();
    EXPECT_EQ(r["uri"], Uri(c.file)) << c.name;
    EXPECT_EQ(r["range"]["start"]["line"], c.defLine) << c.name;
    EXPECT_EQ(r["range"]["start"]["character"], c.defCharacter) << c.name;
  }
  // Not a name: no definition.
  EXPECT_TRUE(At("textDocument/definition", "main.tvx", 8, 8)["result"].is_null());
}

TEST_F(LspTest, LibraryIncludeOpensTheCachedCopy) {
  Initialize();
  Open("main.tvx", "#INCLUDE <c64start.tvx>\n");
  Json r = At("textDocument/definition", "main.tvx", 0, 12)["result"];
  ASSERT_TRUE(r.is_object()) << r.dump();
  std::string file = UriToPath(r["uri"].get<std::string>());
  EXPECT_EQ(file.rfind(dir_ + "/cache/", 0), 0u) << file;
  std::ifstream in(file);
  std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_FALSE(content.empty());
}

TEST_F(LspTest, ReferencesAndRenameFollowScopes) {
  Initialize();
  WriteFile("lib.tvx", kLibrary);
  Open("main.tvx", kMain);
  auto places = [](const Json& list) {
    std::vector<std::pair<int, int>> out;
    for (const Json& l : list) out.emplace_back(l["range"]["start"]["line"], l["range"]["start"]["character"]);
    return out;
  };
  // The global a (line 5) is not the local a of twice (line 10).
  Json refs = At("textDocument/references", "main.tvx", 5, 5, {{"context", {{"includeDeclaration", true}}}})["result"];
  EXPECT_EQ(places(refs), (std::vector<std::pair<int, int>>{{5, 5}, {7, 7}, {13, 9}}));
  Json local = At("textDocument/references", "main.tvx", 11, 7, {{"context", {{"includeDeclaration", false}}}})["result"];
  EXPECT_EQ(places(local), (std::vector<std::pair<int, int>>{{11, 6}, {11, 10}}));

  // counter is declared in lib.tvx and used in main.tvx: both change.
  Json edit = At("textDocument/rename", "main.tvx", 8, 2, {{"newName", "total"}})["result"];
  ASSERT_TRUE(edit.contains("changes")) << edit.dump();
  EXPECT_EQ(places(edit["changes"][Uri("lib.tvx")]), (std::vector<std::pair<int, int>>{{0, 5}}));
  EXPECT_EQ(places(edit["changes"][Uri("main.tvx")]), (std::vector<std::pair<int, int>>{{8, 0}, {8, 10}}));

  EXPECT_EQ(At("textDocument/rename", "main.tvx", 8, 2, {{"newName", "9lives"}})["error"]["code"], -32602);
  EXPECT_EQ(At("textDocument/rename", "main.tvx", 8, 8, {{"newName", "y"}})["error"]["code"], -32803);
  Open("lib_user.tvx", "#INCLUDE <cbmiolib.tvx>\nlib_cbmio_lf\n");
  Json refused = At("textDocument/rename", "lib_user.tvx", 1, 3, {{"newName", "y"}});
  EXPECT_EQ(refused["error"]["code"], -32803) << refused.dump();
}

TEST_F(LspTest, HoverShowsSymbolsAndTheCodeOfAStatement) {
  Initialize();
  WriteFile("lib.tvx", kLibrary);
  Open("main.tvx", kMain);
  struct Case {
    const char* name;
    int line, character;
    std::vector<std::string> parts;
  };
  std::vector<Case> cases = {
      {"variable", 9, 0, {"BYTE x = 5", "BYTE variable, global"}},
      {"constant", 9, 5, {"BYTE constant, value 200"}},
      {"absolute", 14, 1, {"WORD absolute variable at $FB"}},
      {"define", 8, 22, {"#DEFINE LIMIT 10"}},
      {"FUNC with directions and comment", 7, 1, {"FUNC add({BYTE a}, {BYTE b}, out:{BYTE sum})", "`sum`: out, BYTE local", "Adds two numbers."}},
      {"FUNC with a global parameter", 13, 1, {"`x`: io, BYTE global"}},
      {"local", 11, 7, {"local of FUNC twice"}},
      // x = MAX: lda #$c8 (2 bytes, 2 cycles), sta x (3 bytes, 4 cycles).
      {"statement", 9, 2, {"5 bytes, 6 cycles", "lda #$c8", "sta x"}},
      // ptr = 1000 on the zero page: two lda #, two sta zero page.
      {"statement on the zero page", 14, 4, {"8 bytes, 10 cycles"}},
  };
  for (const Case& c : cases) {
    Json r = At("textDocument/hover", "main.tvx", c.line, c.character)["result"];
    ASSERT_TRUE(r.is_object()) << c.name;
    std::string text = r["contents"]["value"];
    for (const std::string& p : c.parts) EXPECT_NE(text.find(p), std::string::npos) << c.name << ": " << text;
  }
  EXPECT_TRUE(At("textDocument/hover", "main.tvx", 1, 1)["result"].is_null());
}

TEST_F(LspTest, OutlineOfFuncsLabelsGlobalsAndScripts) {
  Initialize();
  WriteFile("lib.tvx", kLibrary);
  Open("main.tvx", std::string(kMain) + "SCRIPT\nprint(\"nop\")\nENDSCRIPT\n");
  Json symbols = Request("textDocument/documentSymbol", {{"textDocument", {{"uri", Uri("main.tvx")}}}})["result"];
  std::vector<std::string> names;
  const Json* twice = nullptr;
  for (const Json& s : symbols) {
    names.push_back(s["name"]);
    if (s["name"] == "twice") twice = &s;
  }
  EXPECT_EQ(names, (std::vector<std::string>{"LIMIT", "x", "MAX", "ptr", "a", "top", "twice", "SCRIPT"}));
  ASSERT_NE(twice, nullptr);
  EXPECT_EQ((*twice)["range"]["start"]["line"], 10);
  EXPECT_EQ((*twice)["range"]["end"]["line"], 12);
  ASSERT_EQ((*twice)["children"].size(), 1u);
  EXPECT_EQ((*twice)["children"][0]["name"], "a");
}

TEST_F(LspTest, CompletionOffersWhatFitsThePlace) {
  Initialize();
  WriteFile("lib.tvx", kLibrary);
  Open("main.tvx", kMain);
  auto labels = [&](int line, int character) {
    std::set<std::string> out;
    Json r = At("textDocument/completion", "main.tvx", line, character);
    EXPECT_TRUE(r["result"].is_array()) << r.dump();
    for (const Json& i : r["result"]) out.insert(i["label"]);
    return out;
  };
  Change("main.tvx", std::string(kMain) + "#PRAGMA _P\n#\n");
  EXPECT_TRUE(labels(16, 10).count("_P_USE_LONG_JUMP"));
  EXPECT_FALSE(labels(16, 10).count("x"));
  EXPECT_TRUE(labels(17, 1).count("#INCLUDE"));
  std::set<std::string> inFunc = labels(11, 2);
  std::set<std::string> outside = labels(15, 0);
  // Library routines are offered before their file is included.
  for (const char* name : {"add", "counter", "LIMIT", "MAX", "top", "WHILE", "lib_string_strlen"}) {
    EXPECT_TRUE(outside.count(name)) << name;
  }
  EXPECT_TRUE(inFunc.count("a"));
  EXPECT_FALSE(outside.count("sum"));  // a local of add
  // While the FUNC line is broken the last good index still knows it.
  Change("main.tvx", std::string(kMain).replace(std::string(kMain).find("FUNC twice"), 10, "FUNC"));
  EXPECT_TRUE(labels(15, 0).count("twice"));
}

TEST_F(LspTest, SignatureHelpCountsTheArguments) {
  Initialize();
  WriteFile("lib.tvx", kLibrary);
  Open("main.tvx", std::string(kMain) + "add(x, \n");
  struct Case {
    int line, character;
    int active;  // -1: no help
  };
  std::vector<Case> cases = {{7, 4, 0}, {7, 7, 1}, {7, 10, 2}, {16, 7, 1}, {8, 3, -1}};
  for (const Case& c : cases) {
    Json r = At("textDocument/signatureHelp", "main.tvx", c.line, c.character)["result"];
    if (c.active < 0) {
      EXPECT_TRUE(r.is_null()) << c.line << ":" << c.character;
      continue;
    }
    ASSERT_TRUE(r.is_object()) << c.line << ":" << c.character;
    EXPECT_EQ(r["activeParameter"], c.active) << c.line << ":" << c.character;
    EXPECT_EQ(r["signatures"][0]["parameters"].size(), 3u);
  }
}

TEST_F(LspTest, AnOpenIncludedFileIsAnalysedWithItsProgram) {
  Initialize();
  WriteFile("lib.tvx", kLibrary);
  Open("main.tvx", kMain);
  // The library alone does not know x; opened from the program it is fine,
  // and its unsaved text is what the program compiles.
  auto diags = Open("lib.tvx", std::string(kLibrary) + "counter = undefinedname\n");
  ASSERT_TRUE(diags.count(Uri("lib.tvx")));
  ASSERT_EQ(diags[Uri("lib.tvx")].size(), 1u) << diags[Uri("lib.tvx")].dump();
  EXPECT_EQ(diags[Uri("lib.tvx")][0]["range"]["start"]["line"], 5);
}

}  // namespace
}  // namespace tvx::lsp

namespace tvx::lsp {
namespace {

// On save the assembler runs: a branch out of range is an error at the IF
// whose code holds it, with the long-jump hint; a misspelt label is an error
// at the GOTO, with the nearest label as its hint.
TEST(LspSaveTest, AssemblerErrorsAtTheirSourceLines) {
  if (std::system("command -v acme >/dev/null 2>&1") != 0) GTEST_SKIP() << "acme is not on the PATH";
  char tmpl[] = "/tmp/tevix-lsp-test-XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  std::string dir = tmpl;
  // The diagnostics published when the file, which compiles, is saved.
  auto onSave = [&](const std::string& name, const std::string& text) {
    std::ofstream(dir + "/" + name) << text;
    std::string uri = PathToUri(dir + "/" + name);
    std::vector<Json> sent;
    ServerOptions opts;
    opts.cacheDir = dir + "/cache";
    Server server([&](const std::string& body) { sent.push_back(Json::parse(body)); }, opts);
    server.Handle(R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{"capabilities":{}}})");
    server.Handle(Json({{"jsonrpc", "2.0"}, {"method", "textDocument/didOpen"},
                        {"params", {{"textDocument", {{"uri", uri}, {"languageId", "tevix"}, {"version", 1}, {"text", text}}}}}})
                      .dump());
    EXPECT_EQ(sent.back()["params"]["diagnostics"], Json::array()) << name;  // the compile itself is fine
    sent.clear();
    server.Handle(Json({{"jsonrpc", "2.0"}, {"method", "textDocument/didSave"}, {"params", {{"textDocument", {{"uri", uri}}}}}}).dump());
    EXPECT_EQ(sent.size(), 1u) << name;
    return sent.empty() ? Json::array() : sent[0]["params"]["diagnostics"];
  };

  std::string text = "#INCLUDE <c64start.tvx>\nBYTE x\nx = 0\nIF x = 1\n";
  for (int i = 0; i < 60; ++i) text += "  x = " + std::to_string(i) + "\n";
  text += "ENDIF\n";
  Json diags = onSave("far.tvx", text);
  ASSERT_EQ(diags.size(), 1u) << diags.dump();
  EXPECT_EQ(diags[0]["range"]["start"]["line"], 3);
  EXPECT_NE(diags[0]["message"].get<std::string>().find("assembler: Target out of range"), std::string::npos);
  EXPECT_NE(diags[0]["relatedInformation"][0]["message"].get<std::string>().find("_P_USE_LONG_JUMP"), std::string::npos);

  diags = onSave("label.tvx", "#INCLUDE <c64start.tvx>\nLABEL loop\nGOTO lopp\n");
  ASSERT_EQ(diags.size(), 1u) << diags.dump();
  EXPECT_EQ(diags[0]["range"]["start"]["line"], 2);
  EXPECT_EQ(diags[0]["message"], "assembler: Value not defined (lopp).");
  ASSERT_EQ(diags[0]["relatedInformation"].size(), 1u) << diags.dump();
  EXPECT_EQ(diags[0]["relatedInformation"][0]["message"], "did you mean loop?");
  std::system(("rm -rf '" + dir + "'").c_str());
}

}  // namespace
}  // namespace tvx::lsp
