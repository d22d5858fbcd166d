#pragma once
// The editors' windows show the boxes their rules answer and ask their questions here.
#include "client/sales/article_search.h"
#include "client/sales/document_editor.h"
#include "platform/ui/messages.h"

namespace velmor::client::sales {

inline void show_all(const Notices& notices) {
    for (const ui::Notice& notice : notices)
        ui::show(notice);
}

// Shows the outcome's boxes; whether it was done.
inline bool told(const EditorOutcome& outcome) {
    show_all(outcome.notices);
    return outcome.done;
}

// Shows the search's box; where the focus goes.
inline SearchFocus told(const SearchStep& step) {
    show_all(step.notices);
    return step.focus;
}

// The agent answers a rule's question in a Yes/No box.
inline bool ask_agent(const ui::Notice& question) {
    return ui::question(question.text);
}

}  // namespace velmor::client::sales
