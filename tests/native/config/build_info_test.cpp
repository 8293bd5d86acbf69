// The build's identity as code sees it (build_info.h): the same version as
// the resources (version.h), its fourth number, and the commit as a string.
#include <gtest/gtest.h>

#include <string>

#include "build_info.h"
#include "res/version.h"

TEST(BuildInfo, FullVersionIsTheResourcesVersionAndTheBuildNumber) {
  const std::string full = TAVELINK_BUILD_VERSION_TEXT;
  EXPECT_EQ(full, std::string(TAVELINK_VERSION_TEXT) + "." + std::to_string(TAVELINK_BUILD_NUMBER));
  EXPECT_GE(TAVELINK_BUILD_NUMBER, 0);
  // Empty outside package.sh, else a hexadecimal commit id.
  const std::string commit = TAVELINK_BUILD_COMMIT;
  EXPECT_EQ(commit.find_first_not_of("0123456789abcdef"), std::string::npos) << commit;
}
