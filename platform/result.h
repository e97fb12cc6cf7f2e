// What an operation that may change the image, or the place in it, came to.
// Whatever the user had to know was shown already; callers decide from the
// value what comes next (go on, stop a batch, an exit status).
#pragma once

namespace veltor {

enum class Result {
  kDone,       // finished as asked
  kSkipped,    // the user left this one out; nothing changed
  kTruncated,  // only the start of the data fitted; stop the batch
  kStopped,    // cancelled, or the directory is full; stop the batch
  kDeclined,   // a question was answered "change nothing"
  kReadOnly,   // the image can't be written (or carries no flag to switch)
  kDamaged,    // the volume's own structures rule the change out
  kHostError,  // a host file couldn't be opened, read or written
  kFailed,     // any other failure; nothing or only an unowned used sector left behind
};

// The sector a bitmap change touched lies in: the bitmap DOS 2.5 keeps for
// sectors above 720, or the main one.
enum class BitmapHalf { kOutOfRange, kLower, kUpper };

}  // namespace veltor
