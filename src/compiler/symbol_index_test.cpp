#include "compiler/symbol_index.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "compiler/symboltable.h"

namespace tvx {
namespace {

std::unique_ptr<Symbol> sym(std::string scope, std::string name) {
  auto s = std::make_unique<Symbol>();
  s->Scope = std::move(scope);
  s->Name = std::move(name);
  s->Full = s->Scope.empty() ? s->Name : s->Scope + "_" + s->Name;
  return s;
}

// Thousands of names that differ only in their last characters (as generated
// programs name them) are all found across many growths, each as itself;
// names never added are not found, and scope and name are told apart even
// where their concatenations agree.
TEST(SymbolIndexTest, FindsEveryKeyAndNothingElse) {
  std::vector<std::unique_ptr<Symbol>> all;
  SymbolIndex byName(SymbolIndex::KeyKind::ScopeAndName), byFull(SymbolIndex::KeyKind::FullName);
  EXPECT_EQ(byName.Find("", "b0"), nullptr);
  for (int i = 0; i < 5000; ++i) {
    all.push_back(sym(i % 3 == 0 ? "" : "f" + std::to_string(i % 7), "b" + std::to_string(i)));
  }
  all.push_back(sym("ab", "c"));
  all.push_back(sym("a", "bc"));
  all.push_back(sym("", "x"));
  all.push_back(sym("f", "x"));
  for (const auto& s : all) {
    byName.Insert(s.get());
    byFull.Insert(s.get());
  }
  EXPECT_EQ(byName.Size(), all.size());
  for (const auto& s : all) {
    EXPECT_EQ(byName.Find(s->Scope, s->Name), s.get()) << s->Full;
    EXPECT_EQ(byFull.Find("ignored", s->Full), s.get()) << s->Full;
  }
  EXPECT_EQ(byName.Find("", "b1"), nullptr);  // b1 lives in a function
  EXPECT_EQ(byName.Find("f1", "b3"), nullptr);
  EXPECT_EQ(byName.Find("", "b5000"), nullptr);
  EXPECT_EQ(byName.Find("a", "b"), nullptr);
  EXPECT_EQ(byFull.Find("", "ab_d"), nullptr);
  EXPECT_EQ(byName.Find("", "x")->Scope, "");
  EXPECT_EQ(byName.Find("f", "x")->Scope, "f");
}

}  // namespace
}  // namespace tvx
