// Message boxes (MessageBoxA). Text and caption are Shift_JIS.
#pragma once
#include <string>
#include <vector>

namespace plat {

// Win32 flag and result values, as the callers pass and test them.
constexpr unsigned kMbOk = 0x0;
constexpr unsigned kMbOkCancel = 0x1;
constexpr unsigned kMbYesNo = 0x4;
constexpr unsigned kMbIconError = 0x10;
constexpr unsigned kMbIconQuestion = 0x20;
constexpr unsigned kMbIconWarning = 0x30;
constexpr unsigned kMbIconInformation = 0x40;
constexpr int kIdOk = 1;
constexpr int kIdCancel = 2;
constexpr int kIdYes = 6;
constexpr int kIdNo = 7;

class MessageBoxService {
 public:
  virtual ~MessageBoxService() = default;
  virtual int Show(const char* sjis_text, const char* sjis_caption, unsigned flags) = 0;
};

// Modal SDL box when a window system is present; headless the box goes to
// stderr as UTF-8 and answers OK (or Yes) at once.
MessageBoxService& MessageBoxes();
void SetMessageBoxes(MessageBoxService* service);  // nullptr restores the real one

inline int ShowMessageBox(const char* text, const char* caption, unsigned flags) {
  return MessageBoxes().Show(text ? text : "", caption ? caption : "", flags);
}

}  // namespace plat
