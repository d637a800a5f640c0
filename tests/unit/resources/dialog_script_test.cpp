// The Windows resource script of the dialogs is the templates the other backends run: a
// change to one without the other fails here.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "resources/module_resources.h"
#include "resources/resource_script.h"

namespace {

TEST(DialogScript, MatchesTheTemplates) {
  std::ifstream file(FCI_DIALOG_SCRIPT, std::ios::binary);
  ASSERT_TRUE(file) << "cannot read " << FCI_DIALOG_SCRIPT;
  std::stringstream stored;
  stored << file.rdbuf();
  const std::string rendered = res::RenderDialogScript(res::kDialogTemplates, res::kDialogTemplateCount);
  if (stored.str() != rendered) {
    std::ofstream(FCI_DIALOG_SCRIPT_RENDERED, std::ios::binary) << rendered;
    FAIL() << FCI_DIALOG_SCRIPT << " differs from the templates; the script they give is in "
           << FCI_DIALOG_SCRIPT_RENDERED << " (copy it over when the templates are right)";
  }
}

}  // namespace
