// Text handling shared by FUNC declarations and calls: normalising the
// line, splitting it into words, brace groups and parameter descriptions (direction and target).
#pragma once

#include <string>
#include <vector>

#include "compiler/funchandler.h"
#include "util/result.h"

namespace tvx {

// Outside strings, puts blanks around "(" and ")" and turns "," into a blank.
std::string FixIntuitiveFuncs(const std::string& text);
// Trims the text and collapses runs of blanks and tabs outside strings.
std::string NormalizeSpaces(const std::string& text);
// Both of the above, then the usual parameter split.
Result<std::vector<std::string>> SplitFuncLine(const std::string& text);

// Joins the words of "{TYPE name ...}" groups into single parameters.
Result<std::vector<std::string>> BuildComplexParams(const std::vector<std::string>& words);

struct ParamSpec {
  ParamDirection direction = kDirIn;
  std::string name;
  // The text between the braces of an implicit declaration; empty when the
  // parameter names an existing variable.
  std::string implicitDecl;
};

// Reads "[in:|out:|io:]target" where the target is a name or "{TYPE name [@ addr]}".
Result<ParamSpec> ParseParamSpec(const std::string& text);

}  // namespace tvx
