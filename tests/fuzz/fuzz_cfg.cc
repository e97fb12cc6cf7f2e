// veltor.cfg bytes -> the file-type rules, lookups of every extension the
// rules name and of a few others, and the names a file action would build.
// FatalErrorException (a bad line) is the program's normal end.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "config/file_actions.h"
#include "config/file_types.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

using veltor::fuzz::Check;

void LookUp(const veltor::FileTypeRules& rules, const std::string& ext) {
  const veltor::FileTypeRule* rule = veltor::LookupFileType(rules, ext);
  const int type = veltor::GetFileTypeNumber(rules, ext);
  Check(type >= 0 && type <= 10, "a type number is 0-10");
  Check(rule ? type == rule->typeNumber : type == 0, "the type number is the rule's");
  if (rule) {
    Check(rule->extensionList.find("," + ext + ",") != std::string::npos,
          "a rule found holds the extension");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace veltor;
  FileTypeRules rules;
  if (!ParseFileTypeConfig(std::string(reinterpret_cast<const char*>(data), size), rules).ok()) {
    return 0;
  }
  for (const FileTypeRule& rule : rules) {
    Check(rule.typeNumber >= 1 && rule.typeNumber <= 10, "a rule's type is 1-10");
    // Every extension of the list, as the listing would ask for it.
    const std::string& list = rule.extensionList;
    for (size_t at = 1; at < list.size();) {
      const size_t comma = list.find(',', at);
      if (comma == std::string::npos) break;
      LookUp(rules, list.substr(at, comma - at));
      at = comma + 1;
    }
    (void)ReplaceDollar(rule.commandTemplate, "/opt/veltor");
    const std::string name = TempCandidateName(2, "NAME", "EXT");
    Check(name.find('/') == std::string::npos, "a temporary name stays one name");
    (void)ReplaceDollar(rule.tempNameTemplate, "/tmp/" + name);
  }
  for (const char* ext : {"", "COM", "TXT", "X", "ABCD", ",", "A,B", " "}) LookUp(rules, ext);
  return 0;
}
