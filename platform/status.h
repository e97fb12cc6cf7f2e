// What a core call came to, carried up to the front end that shows it: the
// outcome (Result), the message of the table that tells it with its "{}"
// fields, and the host's errno where the host gave one. The core never
// shows such a message or ends the process itself; the window and the
// command-line tool decide what the user sees.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/messages.h"
#include "platform/result.h"

namespace veltor {

class [[nodiscard]] Status {
 public:
  Status() = default;
  static Status Ok() { return Status(); }
  // `result` with the box that tells it and its fields.
  static Status Of(Result result, MessageId message, std::initializer_list<std::string_view> fields = {},
                   int hostErrno = 0) {
    Status s;
    s.result_ = result;
    s.message_ = message;
    s.hasMessage_ = true;
    for (std::string_view f : fields) s.fields_.emplace_back(f);
    s.errno_ = hostErrno;
    return s;
  }
  // `result` whose message was shown already, or needs none.
  static Status Quiet(Result result) {
    Status s;
    s.result_ = result;
    return s;
  }
  // A failure after which the run can't go on (the image can't be opened,
  // mounted or saved, or the user declined to open it): the front end ends
  // the run with its box, or quietly with status 1 (EndRunIfFailed).
  static Status Fatal(MessageId message, std::initializer_list<std::string_view> fields = {}) {
    Status s = Of(Result::kFailed, message, fields);
    s.endsRun_ = true;
    return s;
  }
  static Status FatalQuiet(Result result) {
    Status s = Quiet(result);
    s.endsRun_ = true;
    return s;
  }

  bool ok() const { return result_ == Result::kDone; }
  Result result() const { return result_; }
  bool HasMessage() const { return hasMessage_; }
  MessageId message() const { return message_; }
  const std::vector<std::string>& fields() const { return fields_; }
  int hostErrno() const { return errno_; }
  bool EndsTheRun() const { return endsRun_; }
  // The same failure, as one after which the run can't go on.
  Status EndingTheRun() const {
    Status s = *this;
    s.endsRun_ = !ok();
    return s;
  }
  // The message's text with its fields filled in ("" without a message).
  std::string Text() const {
    return hasMessage_ ? MessageText(message_, fields_) : std::string();
  }

 private:
  Result result_ = Result::kDone;
  MessageId message_{};
  bool hasMessage_ = false;
  std::vector<std::string> fields_;
  int errno_ = 0;
  bool endsRun_ = false;
};

// Shows the status's box (its message and fields) and returns the button.
inline Answer ShowStatus(Prompter& ui, const Status& status) {
  return ShowBox(ui, status.message(), status.fields());
}

// A failure that ends the run (Status::Fatal): a failed open, mount or
// save, or a declined mount question.
inline bool EndsRun(const Status& status) { return status.EndsTheRun(); }

// Ends the run when `status` is such a failure: with its message as the
// fatal box, or without one with exit status 1; while the window opens
// another image, only that open ends (OpenAbandoned). Returns otherwise.
inline void EndRunIfFailed(Platform& ui, const Status& status) {
  if (!EndsRun(status)) return;
  if (status.HasMessage()) FatalBox(ui, status.message(), status.fields());
  EndRunOrOpen(ui, 1);
}

}  // namespace veltor
