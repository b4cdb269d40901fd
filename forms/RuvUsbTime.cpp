/*
 * A clock dialog bound to a device session by ShowFor, which then runs it modally. Every time it
 * is shown, the pickers reset to the computer's current date and time. Transmit turns the pickers
 * into a DEVICE_TIME and runs CmdSetTime through the session's RunOperation. Receive runs
 * CmdGetTime, keeps the raw record in received, and shows it only when it is a real date and time.
 * Without a session, both buttons do nothing.
 */
#include "forms/RuvUsbTime.h"

#include <QDateEdit>
#include <QDateTime>
#include <QLabel>
#include <QPushButton>
#include <QTimeEdit>

#include "gui/Application.h"

namespace forms {

device::DEVICE_TIME DeviceTimeOf(const QDate& date, const QTime& time) {
  device::DEVICE_TIME t;
  t.hour = static_cast<std::uint32_t>(time.hour());
  t.minute = static_cast<std::uint32_t>(time.minute());
  t.second = static_cast<std::uint32_t>(time.second());
  t.day = static_cast<std::uint32_t>(date.day());
  t.month = static_cast<std::uint32_t>(date.month());
  t.year = static_cast<std::uint32_t>(date.year());
  return t;
}

std::optional<std::pair<QDate, QTime>> PickerValuesOf(const device::DEVICE_TIME& t) {
  // The bounds keep every cast to int exact before Qt builds the date and time.
  if (t.year > 9999 || t.month > 12 || t.day > 31 || t.hour > 23 || t.minute > 59 ||
      t.second > 59)
    return std::nullopt;
  const QDate date(static_cast<int>(t.year), static_cast<int>(t.month), static_cast<int>(t.day));
  const QTime time(static_cast<int>(t.hour), static_cast<int>(t.minute),
                   static_cast<int>(t.second), 0);
  // Catches what the bounds let through, such as month 0 or day 31 in February.
  if (!date.isValid() || !time.isValid()) return std::nullopt;
  return std::make_pair(date, time);
}

TRuvUSB_Time::TRuvUSB_Time(QWidget* parent) : QDialog(parent) {
  setObjectName("RuvUSB_Time");
  setWindowTitle(QString::fromUtf8("Дата и время"));
  setFixedSize(304, 92);
  QFont bold = font();
  bold.setBold(true);
  setFont(bold);
  Label1 = new QLabel(QString::fromUtf8("Дата:"), this);
  Label1->setObjectName("Label1");
  Label1->move(16, 0);
  date = new QDateEdit(this);
  date->setObjectName("date");
  date->setGeometry(16, 16, 162, 21);
  date->setCalendarPopup(true);
  Label2 = new QLabel(QString::fromUtf8("Время:"), this);
  Label2->setObjectName("Label2");
  Label2->move(16, 40);
  time = new QTimeEdit(this);
  time->setObjectName("time");
  time->setGeometry(16, 56, 162, 21);
  time->setDisplayFormat("HH:mm:ss");
  transmit = new QPushButton(QString::fromUtf8("Передать"), this);
  transmit->setObjectName("transmit");
  transmit->setGeometry(192, 16, 105, 25);
  receive = new QPushButton(QString::fromUtf8("Получить"), this);
  receive->setObjectName("receive");
  receive->setGeometry(192, 48, 105, 25);
  // Tab goes date, Transmit, Receive, time.
  setTabOrder(date, transmit);
  setTabOrder(transmit, receive);
  setTabOrder(receive, time);
  connect(transmit, &QPushButton::clicked, this, [this] { gui::Guarded([this] { transmitClick(); }); });
  connect(receive, &QPushButton::clicked, this, [this] { gui::Guarded([this] { receiveClick(); }); });
}

void TRuvUSB_Time::ShowFor(device::RUV_USB_DEVICE& session) {
  session_ = &session;
  exec();
}

// The pickers are refilled on every show, so a time received earlier is not kept on screen between
// showings.
void TRuvUSB_Time::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  FormShow();
}

void TRuvUSB_Time::FormShow() {
  const QDateTime now = QDateTime::currentDateTime();
  date->setDate(now.date());
  time->setTime(now.time());
}

void TRuvUSB_Time::transmitClick() {
  if (!session_) return;
  const device::DEVICE_TIME t = DeviceTimeOf(date->date(), time->time());
  // The command's outcome is not checked here.
  session_->RunOperation([&] { return session_->link.CmdSetTime(t); }, true, nullptr);
}

void TRuvUSB_Time::receiveClick() {
  if (!session_) return;
  device::DEVICE_TIME t;
  if (!session_->RunOperation([&] { return session_->link.CmdGetTime(t); }, true, nullptr))
    return;
  // Stored even when it is not a calendar date, so the raw record stays available while the
  // pickers keep their values.
  received = t;
  if (const auto values = PickerValuesOf(t)) {
    date->setDate(values->first);
    time->setTime(values->second);
  }
}

}  // namespace forms
