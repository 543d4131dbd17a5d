#include "compiler/funchandler.h"

#include <gtest/gtest.h>

namespace tvx {
namespace {

// A function handler wired to its own symbol table, as in a compilation.
class FuncFixture : public ::testing::Test {
 protected:
  FuncFixture() {
    syms.SetPragma(&pragma);
  }

  Line L(const std::string& text, int pragmaSet = 0) {
    Line l;
    l.Text = text;
    l.Filename = "dir/f.tvx";
    l.LineNo = ++lineNo;
    l.PragmaSetIndex = pragmaSet;
    return l;
  }
  void Decl(const std::string& text, int pragmaSet = 0) {
    auto r = fh.HandleFuncDecl(L(text, pragmaSet));
    ASSERT_TRUE(r.ok()) << text << ": " << r.error().message;
  }
  void Call(const std::string& text) {
    auto r = fh.HandleFuncCall(L(text));
    ASSERT_TRUE(r.ok()) << text << ": " << r.error().message;
  }
  void Var(const std::string& name, VarKind kind, const std::string& scope = "") {
    ASSERT_TRUE(syms.AddVar(name, scope, kind, 0, L("")).ok());
  }
  void Abs(const std::string& name, VarKind kind, uint16_t addr) {
    ASSERT_TRUE(syms.AddAbsolute(name, fh.CurrentFunction(), kind, addr, L("")).ok());
  }

  Pragma pragma;
  SymbolTable syms;
  LabelStack labels{"_L"};
  ConstantStringHandler strs;
  FunctionHandler fh{syms, labels, strs, pragma};
  int lineNo = 0;
};

TEST_F(FuncFixture, ParametersWithDirectionsScopesAndAddresses) {
  Var("a", VarByte);
  Var("b", VarWord);
  Decl("FUNC f(a, out:b, io:{WORD c @ $FB})");
  const FuncDecl* f = fh.findFunc("f");
  ASSERT_NE(f, nullptr);
  ASSERT_EQ(f->Params.size(), 3u);
  EXPECT_EQ(f->Params[0].Sym->FullName(), "a");
  EXPECT_EQ(f->Params[0].Direction, DirIn);
  EXPECT_EQ(f->Params[1].Sym->FullName(), "b");
  EXPECT_EQ(f->Params[1].Direction, DirOut);
  EXPECT_EQ(f->Params[2].Sym->FullName(), "f_c");
  EXPECT_EQ(f->Params[2].Direction, DirIO);
  EXPECT_EQ(f->Params[2].Sym->Flags, 0x1a);
  EXPECT_EQ(f->Params[2].Sym->AbsAddr, 0xFB);
  EXPECT_EQ(fh.AbsoluteAddresses("f"), (std::set<uint16_t>{0xFB, 0xFC}));
  EXPECT_EQ(fh.CurrentFunction(), "f");
  EXPECT_FALSE(f->Params[0].Sym->IsUsed()) << "declaring a parameter does not use it";

  // A braced name shadows a global of the same name; case of the direction is free.
  EXPECT_TRUE(fh.EndFunction().size() == 2);
  Decl("FUNC g ( IN:{BYTE a} )");
  const FuncDecl* g = fh.findFunc("g");
  ASSERT_EQ(g->Params.size(), 1u);
  EXPECT_EQ(g->Params[0].Sym->FullName(), "g_a");
  EXPECT_EQ(g->Params[0].Direction, DirIn);
  EXPECT_EQ(g->DeclLine.LineNo, lineNo);
}

TEST_F(FuncFixture, AbsoluteGlobalParametersAndLocalsAreRecorded) {
  ASSERT_TRUE(syms.AddAbsolute("zp", "", VarWord, 0x02, L("")).ok());
  Decl("FUNC f(zp {BYTE n})");
  EXPECT_EQ(fh.AbsoluteAddresses("f"), (std::set<uint16_t>{0x02, 0x03}));
  Abs("t", VarByte, 0xFFFF);
  Abs("w", VarWord, 0xFFFF);  // the high byte wraps to $0000
  EXPECT_EQ(fh.AbsoluteAddresses("f"), (std::set<uint16_t>{0x00, 0x02, 0x03, 0xFFFF}));
  EXPECT_TRUE(fh.AbsoluteAddresses("nobody").empty());
}

TEST_F(FuncFixture, FailingDeclarationLeavesOpenFunctionsAsTheyWere) {
  Decl("FUNC outer");
  auto r = fh.HandleFuncDecl(L("FUNC inner(nope)"));
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().message, "dir/f.tvx:2: FUNC inner: parameter \"nope\" not declared");
  EXPECT_EQ(fh.GetCurrentFunctions(), std::vector<std::string>{"outer"});
  EXPECT_FALSE(fh.FuncExists("inner"));
}

TEST_F(FuncFixture, ErrorsOfLinesTheStatementsNeverHandOver) {
  // The statements' recognition already declines these lines; the handler
  // still answers them with its own messages.
  struct Case {
    bool call;
    const char* text;
    const char* want;
  } cases[] = {
      {false, "FUNC f(\"x)", "dir/f.tvx:1: unterminated string in line"},
      {false, "SUB f", "dir/f.tvx:2: not a FUNC declaration"},
      {true, "", "dir/f.tvx:3: CALL: empty line"},
      {true, "f(\"x)", "dir/f.tvx:4: unterminated string in line"},
      {true, "later()", "dir/f.tvx:5: function \"later\" not declared"},
  };
  for (const auto& c : cases) {
    Line l = L(c.text);
    std::string got = c.call ? fh.HandleFuncCall(l).error().message : fh.HandleFuncDecl(l).error().message;
    EXPECT_EQ(got, c.want) << c.text;
  }
  EXPECT_TRUE(fh.GetCurrentFunctions().empty());
}

TEST_F(FuncFixture, EndFunctionClosesAllOpenFunctionsAsOneGroup) {
  EXPECT_EQ(fh.EndFunction(), std::vector<std::string>{"\trts"});
  Decl("FUNC a");
  Decl("FUNC b");
  Decl("FUNC c");
  EXPECT_EQ(fh.EndFunction(),
            (std::vector<std::string>{"\trts", "; @@FUNC_END a", "; @@FUNC_END b", "; @@FUNC_END c"}));
  EXPECT_EQ(fh.CurrentFunction(), "");
  EXPECT_EQ(fh.GroupMembers("b"), (std::vector<std::string>{"a", "b", "c"}));
  Decl("FUNC d");
  fh.EndFunction();
  EXPECT_EQ(fh.GroupMembers("d"), std::vector<std::string>{"d"});
}

TEST_F(FuncFixture, CallGraphRecordsDistinctCalleesOfTheInnermostFunction) {
  Decl("FUNC g");
  fh.EndFunction();
  Decl("FUNC h");
  fh.EndFunction();
  Call("g");
  EXPECT_TRUE(fh.WasCalled("g"));
  Decl("FUNC f");
  Decl("FUNC f2");
  Call("h");
  Call("g()");
  Call("CALL h ( )");
  fh.EndFunction();
  EXPECT_TRUE(fh.Callees("f").empty());
  EXPECT_EQ(fh.Callees("f2"), (std::vector<std::string>{"h", "g"}));
  EXPECT_FALSE(fh.WasCalled("f"));
}

TEST_F(FuncFixture, OverlapRecordsCarryShortestCallChains) {
  // Each function: its absolute byte locals and its calls (callees first).
  struct Spec {
    std::string name;
    std::vector<uint16_t> bytes;
    std::vector<std::string> calls;
  } specs[] = {
      {"h", {0x02}, {}},
      {"g", {}, {"h"}},
      {"f", {0x02, 0x10}, {"g", "h"}},
      {"k", {0x10}, {}},  // shares $10 with f, but f never calls it
  };
  for (const auto& s : specs) {
    Decl("FUNC " + s.name);
    for (size_t i = 0; i < s.bytes.size(); ++i) Abs("v" + std::to_string(i), VarByte, s.bytes[i]);
    for (const auto& c : s.calls) Call(c);
    fh.EndFunction();
  }
  auto recs = fh.AnalyzeAbsoluteOverlaps();
  ASSERT_EQ(recs.size(), 1u);
  EXPECT_EQ(recs[0].Func1, "f");
  EXPECT_EQ(recs[0].Func2, "h");
  EXPECT_EQ(recs[0].Address, 0x02);
  EXPECT_EQ(recs[0].CallChain, (std::vector<std::string>{"f", "h"})) << "the direct call is the shortest chain";
}

TEST_F(FuncFixture, OverlapThroughAnIndirectCallAndSelfRecursion) {
  Decl("FUNC h");
  Abs("x", VarByte, 0x02);
  fh.EndFunction();
  Decl("FUNC g");
  Call("h");
  fh.EndFunction();
  Decl("FUNC f");
  Abs("y", VarByte, 0x02);
  Call("g");
  fh.EndFunction();
  Decl("FUNC r");
  Abs("z", VarWord, 0x40);
  Call("r");
  fh.EndFunction();

  auto recs = fh.AnalyzeAbsoluteOverlaps();
  ASSERT_EQ(recs.size(), 3u);
  std::map<std::string, const AbsoluteOverlap*> byPair;
  for (const auto& r : recs) byPair[r.Func1 + ">" + r.Func2 + Sprintf("@%x", r.Address)] = &r;
  ASSERT_TRUE(byPair.count("f>h@2"));
  EXPECT_EQ(byPair["f>h@2"]->CallChain, (std::vector<std::string>{"f", "g", "h"}));
  ASSERT_TRUE(byPair.count("r>r@40"));
  ASSERT_TRUE(byPair.count("r>r@41"));
  EXPECT_EQ(byPair["r>r@40"]->CallChain, (std::vector<std::string>{"r"}));

  auto warning = fh.AbsoluteOverlapWarning();
  ASSERT_TRUE(warning);
  EXPECT_EQ(RenderDiagnostic(*warning),
            "\nWarning: Detected overlapping absolute addresses in function call chains:\n\n"
            "  Address $0002 used by: f, h\n"
            "    2 function(s) share this address in overlapping call chains\n\n"
            "  Address $0040 used by: r\n"
            "    1 function(s) share this address in overlapping call chains\n\n"
            "  Address $0041 used by: r\n"
            "    1 function(s) share this address in overlapping call chains\n\n"
            "  These conflicts may cause data corruption when functions are active simultaneously.\n\n");
}

TEST_F(FuncFixture, UnusedAndRemovalSetsFollowPragmasAndGroups) {
  pragma.AddPragma("_P_REMOVE_UNUSED", "1");  // set 1: remove on
  pragma.AddPragma("_P_REMOVE_UNUSED", "0");  // set 2: remove off
  pragma.AddPragma("_P_IGNORE_UNUSED", "yes");  // set 3: remove off, ignore on
  pragma.AddPragma("_P_IGNORE_UNUSED", "");     // set 4: both off
  struct Group {
    std::vector<std::pair<std::string, int>> members;  // name, pragma set of its FUNC line
  } groups[] = {
      {{{"plain", 0}}},         // never called: warned
      {{{"ignored", 3}}},       // never called, ignore pragma: silent
      {{{"emptyval", 4}}},      // empty value is off: warned
      {{{"gone", 1}}},          // never called, removal pragma: removed
      {{{"kept", 1}}},          // called: stays
      {{{"ga", 1}, {"gb", 1}}},  // group, all with pragma, none called: removed
      {{{"ha", 1}, {"hb", 0}}},  // group, one with pragma: not removed, hb warned
      {{{"ia", 0}, {"ib", 0}}},  // group with only ib called: nothing
      {{{"onlyfromgone", 0}}},  // called only from a removed function: stays
  };
  for (const auto& g : groups) {
    for (const auto& [name, set] : g.members) Decl("FUNC " + name, set);
    fh.EndFunction();
  }
  Decl("FUNC caller");
  Call("kept");
  Call("ib");
  fh.EndFunction();
  Call("caller");
  // A call inside a function that is removed still counts: removal is not
  // transitive.
  Decl("FUNC gone2", 1);
  Call("onlyfromgone");
  fh.EndFunction();

  std::vector<std::string> want = {
      "dir/f.tvx:1: warning: function 'plain' declared but never called",
      "dir/f.tvx:3: warning: function 'emptyval' declared but never called",
      "dir/f.tvx:9: warning: function 'hb' declared but never called",
  };
  std::vector<std::string> got;
  for (const auto& w : fh.CheckUnusedFunctions()) {
    std::string text = RenderDiagnostic(w);
    got.push_back(text.substr(0, text.size() - 1));  // without its line feed
  }
  EXPECT_EQ(got, want);
  EXPECT_EQ(fh.GetFunctionsToRemove(), (NameSet{"gone", "ga", "gb", "gone2"}));
  EXPECT_EQ(fh.GetFunctionsWithRemovePragma(), (NameSet{"gone", "kept", "ga", "gb", "ha", "hb", "gone2"}));
}

}  // namespace
}  // namespace tvx
