/*
 * Runs looksLikeBic over accepted and refused texts and names the text that fails.
 */
#include <gtest/gtest.h>

#include "writers/sepa/bic_form.h"

namespace {

TEST(BicFormTest, BicForm) {
  struct Case {
    const char* text;
    bool bic;
  };
  // NOTPROVIDED passes on form alone; seven or ten characters are refused.
  for (const Case& c :
       {Case{"INGBNL2A", true}, Case{"NOTPROVIDED", true}, Case{"RABONL2UXXX", true}, Case{"INGBNL2", false},
        Case{"ingbnl2a", false}, Case{"INGBNL1A", false}, Case{"INGBNLAO", false}, Case{"INGBNL2AXX", false}})
    EXPECT_EQ(tallymar::looksLikeBic(c.text), c.bic) << c.text;
}

}  // namespace
