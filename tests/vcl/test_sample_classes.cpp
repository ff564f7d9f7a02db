// The sample classes of examples/forms/FormSamples.h: the checks of their own plumbing.
#include <gtest/gtest.h>

#include "FormSamples.h"
#include "vcl/Filer.h"

// Collects the property names in the order Properties() lists them and compares the whole
// sequence, so an added, missing, renamed or moved property fails the test, as does anything
// placed ahead of Name and Tag.
TEST(SampleClasses, TheComponentPublishesItsPropertiesAfterTheComponentOnes) {
  std::vector<std::string> Names;
  for (PPropInfo P : TSampleComponent::ClassInfo()->Properties()) Names.push_back(P->Name);
  std::vector<std::string> Expected{"Name",    "Tag",   "Count",   "Total",  "Color",
                                    "Ratio",   "Scale", "Precise", "Price",  "Caption",
                                    "Enabled", "Shape", "Style",   "Font",   "Lines",
                                    "Items",   "Link",  "OnClick", "OnValue"};
  EXPECT_EQ(Names, Expected);
}
