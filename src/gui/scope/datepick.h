#pragma once
// The date field of the account and period dialog (DatepickField) and the month
// calendar it pops up below itself (WindowDatepick). The two exchange the date and
// the calendar's screen position through DatePickerModule.
#include <QDialog>
#include <QRect>
#include <QString>
#include <QWidget>
#include <optional>

#include "store/values/dates.h"

class QComboBox;
class QLineEdit;
class QToolButton;

namespace DatePickerModule {
// The date the calendar opens on, and after a day click the chosen day.
inline tallymar::CivilDate DPdate;
// Screen position of the calendar's content area.
inline int64_t DPiXtop = 0;
inline int64_t DPiYtop = 0;
}  // namespace DatePickerModule

namespace tallymar::gui {

// Today's local date as "YYYY-MM-DD".
QString todayIso();

// One date the user types ("YYYY-MM-DD") or picks: a text field with the calendar
// button at its right edge, which opens the calendar below the field. What is typed
// is taken as typed once it is a date; until then the text shows red and the field
// holds no typed date, so its host can say so. A date written by the host is always
// a date: an empty or unreadable one gives today's date.
class DatepickField : public QWidget {
  Q_OBJECT
 public:
  explicit DatepickField(QWidget* parent = nullptr);

  // The date shown: the typed text when it is a date, else the last date the field
  // held (written, typed or picked).
  QString sDatum() const;
  // The typed text when it is a date (as "YYYY-MM-DD"), else nothing.
  std::optional<QString> typedDate() const;
  // The text as it stands, for a message about it.
  QString typedText() const;
  void setDatum(const QString& isoDate);
  // Puts the keyboard in the field with its text selected, for a correction.
  void focusText();
  // Opens the calendar below the field on its date; a day picked there becomes the
  // field's date.
  void openCalendar();
  QString sTaal;  // language the calendar's month names follow

  QLineEdit* editor() const { return editor_; }
  QToolButton* calendarButton() const { return button_; }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void showValidity();
  QLineEdit* editor_ = nullptr;
  QToolButton* button_ = nullptr;
  QString datum_;
};

// The month calendar: month and year popups over a grid of days. A day click hands
// the date back in DatePickerModule::DPdate and closes it; Escape closes it and
// leaves DPdate as it was.
class WindowDatepick : public QDialog {
  Q_OBJECT
 public:
  // Reads DPdate, DPiXtop and DPiYtop; the month names follow `language`, the
  // program language the field was given.
  WindowDatepick(const QString& language, QWidget* parent = nullptr);

  QComboBox* PMmaand = nullptr;
  QComboBox* PMjaar = nullptr;
  QWidget* CanvasDate = nullptr;

  // The shown month: the popups' year and month (day 1).
  tallymar::CivilDate CURdate;
  int iStartDay = 0;
  int iDagenMaand = 0;

  // A release on the day grid at (x, y) of the canvas.
  void CanvasDate_MouseUp(int x, int y);
  // The day of the date the calendar opened on (the field's date), when the shown
  // month is its month: that day is marked on the grid.
  std::optional<int> markedDay() const;
  // The box of a day's number on the canvas, as the mark fills it.
  QRect dayBox(int day) const;

 private:
  void PMmaand_Change();
  tallymar::CivilDate opened_;
};

}  // namespace tallymar::gui
