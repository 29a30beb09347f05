// Makes the tests' one QApplication before the first test runs, so that whichever test comes
// first finds it (see qt_test_app.h for why it is never destroyed).
#include <gtest/gtest.h>

#include "qt_test_app.h"

namespace {

class QtApplicationEnvironment : public ::testing::Environment {
  public:
    void SetUp() override { zembrix::ui::testing::TestApp(); }
};

const ::testing::Environment* const kQtApplication =
    ::testing::AddGlobalTestEnvironment(new QtApplicationEnvironment);

}  // namespace
