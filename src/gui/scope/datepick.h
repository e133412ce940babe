#pragma once
// The date field of the account and period dialog (DatepickField) and the month
// calendar it pops up below itself (WindowDatepick). The two exchange the date and
// the calendar's screen position through DatePickerModule.
#include <QDialog>
#include <QString>
#include <QWidget>

#include "store/values/dates.h"

class QComboBox;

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

// One date shown as text beside the calendar icon. A click anywhere in the field
// opens the calendar below it on the field's date; the day chosen there becomes
// the field's date. The field takes no keyboard focus. A disabled field paints as
// an enabled one and opens nothing.
class DatepickField : public QWidget {
  Q_OBJECT
 public:
  explicit DatepickField(QWidget* parent = nullptr);

  // The field's date as "YYYY-MM-DD": an empty field holds today's date once it is
  // drawn (and when it is read).
  QString sDatum() const;
  // A date text, or a date with a time ("YYYY-MM-DDThh:mm:ss"); a text that is no
  // date leaves the field empty.
  void setDatum(const QString& isoDate);
  // Opens the calendar below the field on its date, as a click does, and takes the
  // date the calendar hands back.
  void openCalendar();
  QString sTaal;  // language the calendar's month names follow

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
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

 private:
  void PMmaand_Change();
};

}  // namespace tallymar::gui
