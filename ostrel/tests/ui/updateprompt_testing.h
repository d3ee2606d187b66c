#ifndef UPDATEPROMPT_TESTING_H
#define UPDATEPROMPT_TESTING_H

// What the tests of the update prompts share: the widget application, the
// ToolOTA fixture against the fake update service, and the answerer of the
// toolkit's modal message boxes.

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include <functional>
#include <vector>

#include "app/appdata.h"
#include "support/boxanswerer.h"
#include "testgui/helpertest.h"
#include "toolota_testing.h"

namespace prompttest {

using ostrel_test::Box;
using ostrel_test::BoxAnswerer;

class PromptFixture : public otatest::OtaFixture
{
protected:
    void SetUp() override
    {
        helpertest::ensureApp();
        otatest::OtaFixture::SetUp();
        AppData::VersionText = ToolOTA::appVersionText();
    }
};

}  // namespace prompttest

#endif  // UPDATEPROMPT_TESTING_H
