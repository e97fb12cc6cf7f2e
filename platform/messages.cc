/*
 * Turns a message id and its field values into finished text and hands it to the host. Both
 * MessageText overloads go through FillFields, and Prompter::ShowBox adds the caption, icon and
 * buttons from the table. Both FatalBox overloads end in FatalText, which does not return.
 */
#include "platform/messages.h"

#include <cstdlib>

namespace veltor {

namespace {

// Each entry sits at the index of its id.
constexpr bool TableInIdOrder() {
  for (size_t i = 0; i < std::size(kMessages); ++i) {
    if (static_cast<size_t>(kMessages[i].id) != i) return false;
  }
  return true;
}
// Message() uses the id as an index, so a swapped entry, or one left out in the middle, stops the
// build here.
static_assert(TableInIdOrder());

}  // namespace

namespace {

// Only the table's text is searched, so a "{}" inside a value stays as it is. Values beyond the
// last field are ignored.
template <typename Values>
std::string FillFields(MessageId id, const Values& values) {
  const std::string_view text = Message(id).text;
  std::string out;
  auto value = values.begin();
  size_t pos = 0;
  for (size_t field; (field = text.find("{}", pos)) != std::string_view::npos; pos = field + 2) {
    out.append(text, pos, field - pos);
    if (value != values.end()) out.append(*value++);
  }
  out.append(text, pos);
  return out;
}

}  // namespace

std::string MessageText(MessageId id, std::initializer_list<std::string_view> values) {
  return FillFields(id, values);
}

std::string MessageText(MessageId id, const std::vector<std::string>& values) {
  return FillFields(id, values);
}

Answer ShowBox(Prompter& ui, MessageId id, const std::vector<std::string>& values) {
  return ui.ShowBox(id, MessageText(id, values));
}

Answer ShowBox(Prompter& ui, MessageId id, std::initializer_list<std::string_view> values) {
  return ui.ShowBox(id, MessageText(id, values));
}

namespace {

[[noreturn]] void FatalText(Prompter& ui, MessageId id, const std::string& text) {
  if (ui.OpeningOtherImage()) {
    // The same box; the run goes on with the image it had.
    ui.ShowMessage(text, Message(id).caption, Icon::kError, Buttons::kOk);
    // Leaves by exception, which keeps the [[noreturn]] promise while the program lives on.
    throw OpenAbandoned{};
  }
  ui.FatalError(text, Message(id).caption);
  std::abort();  // FatalError never returns
}

}  // namespace

void FatalBox(Prompter& ui, MessageId id, std::initializer_list<std::string_view> values) {
  FatalText(ui, id, MessageText(id, values));
}

void FatalBox(Prompter& ui, MessageId id, const std::vector<std::string>& values) {
  FatalText(ui, id, MessageText(id, values));
}

Answer Prompter::ShowBox(MessageId id, const std::string& text) {
  const MessageEntry& entry = Message(id);
  return ShowMessage(text, entry.caption, entry.icon, entry.buttons);
}

}  // namespace veltor
