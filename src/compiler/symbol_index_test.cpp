#include "compiler/symbol_index.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "compiler/symboltable.h"

namespace tvx {
namespace {

std::unique_ptr<Symbol> Sym(std::string scope, std::string name) {
  auto s = std::make_unique<Symbol>();
  s->scope = std::move(scope);
  s->name = std::move(name);
  s->full = s->scope.empty() ? s->name : s->scope + "_" + s->name;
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
    all.push_back(Sym(i % 3 == 0 ? "" : "f" + std::to_string(i % 7), "b" + std::to_string(i)));
  }
  all.push_back(Sym("ab", "c"));
  all.push_back(Sym("a", "bc"));
  all.push_back(Sym("", "x"));
  all.push_back(Sym("f", "x"));
  for (const auto& s : all) {
    byName.Insert(s.get());
    byFull.Insert(s.get());
  }
  EXPECT_EQ(byName.Size(), all.size());
  for (const auto& s : all) {
    EXPECT_EQ(byName.Find(s->scope, s->name), s.get()) << s->full;
    EXPECT_EQ(byFull.Find("ignored", s->full), s.get()) << s->full;
  }
  EXPECT_EQ(byName.Find("", "b1"), nullptr);  // b1 lives in a function
  EXPECT_EQ(byName.Find("f1", "b3"), nullptr);
  EXPECT_EQ(byName.Find("", "b5000"), nullptr);
  EXPECT_EQ(byName.Find("a", "b"), nullptr);
  EXPECT_EQ(byFull.Find("", "ab_d"), nullptr);
  EXPECT_EQ(byName.Find("", "x")->scope, "");
  EXPECT_EQ(byName.Find("f", "x")->scope, "f");
}

}  // namespace
}  // namespace tvx
