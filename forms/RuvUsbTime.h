#pragma once
// The device clock window: a date and a time sent to the instrument's clock or fetched
// from it, each command run as one operation of the device session with a ping first.
#include <QDate>
#include <QDialog>
#include <QTime>
#include <optional>
#include <utility>

#include "device/com/RUV_USB_DEVICE.h"

class QDateEdit;
class QLabel;
class QPushButton;
class QTimeEdit;

namespace forms {

// The clock record of a date and a time (milliseconds dropped).
device::DEVICE_TIME DeviceTimeOf(const QDate& date, const QTime& time);
// The picker values of a clock record; nothing when it is not a calendar date and time.
std::optional<std::pair<QDate, QTime>> PickerValuesOf(const device::DEVICE_TIME& t);

class TRuvUSB_Time : public QDialog, public device::DeviceClockWindow {
  Q_OBJECT
 public:
  explicit TRuvUSB_Time(QWidget* parent = nullptr);

  // Points the window at the session and shows it modally.
  void ShowFor(device::RUV_USB_DEVICE& session) override;
  void SetSession(device::RUV_USB_DEVICE* session) { session_ = session; }

  void FormShow();
  void transmitClick();
  void receiveClick();

  QLabel* Label1;
  QDateEdit* date;
  QLabel* Label2;
  QTimeEdit* time;
  QPushButton* transmit;
  QPushButton* receive;
  device::DEVICE_TIME received;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  device::RUV_USB_DEVICE* session_ = nullptr;
};

}  // namespace forms
