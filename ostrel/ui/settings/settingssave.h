#ifndef SETTINGSSAVE_H
#define SETTINGSSAVE_H

// What every settings page shares: the frame its content sits in, and the
// save of the whole configuration record with its outcome told to the user.

#include <QString>

#include "db/configrecords.h"

class QVBoxLayout;
class QWidget;

namespace settingssave {

// Builds, inside `page`, an outer grid without margins holding `widget`
// (left and top margins 50) and in it the content widget `contentName`,
// both with "form" = "context"; returns the content widget.
QWidget *buildPageFrame(QWidget *page, const QString &contentName);

// Ends `column` with the page's "Save" button (`btnSave`, 100 x 30) at the
// right, and room below.
void addSaveButton(QWidget *parent, QVBoxLayout *column);

// Puts `config` in memory, then writes it to the user's database. A failed
// write always brings the "Save Failed!" warning; a good one the "Save
// Success" information only when `confirm` is true. Returns the write's
// result.
bool saveSystemConfig(const SystemConfig &config, bool confirm);

}  // namespace settingssave

#endif  // SETTINGSSAVE_H
