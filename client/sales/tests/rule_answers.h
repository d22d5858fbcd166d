#pragma once
// What the editors' rules answer, as their tests read it: the texts of the boxes, every one an
// information box, and questions answered as scripted.
#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "client/sales/document_editor.h"

namespace velmor::client::sales::testing {

// The texts of the boxes, in order; a box of another kind fails the test.
inline std::vector<std::string> texts(const Notices& notices) {
    std::vector<std::string> out;
    for (const ui::Notice& n : notices) {
        EXPECT_EQ(n.kind, ui::MessageKind::Information) << n.text;
        out.push_back(n.text);
    }
    return out;
}

// Answers the questions of a rule in order (No when none is left) and keeps their texts.
class ScriptedAnswers {
  public:
    void answer(bool yes) { script_.push_back(yes); }
    Answer ask() {
        return [this](const ui::Notice& question) {
            EXPECT_EQ(question.kind, ui::MessageKind::Question) << question.text;
            asked_.push_back(question.text);
            if (script_.empty())
                return false;
            const bool yes = script_.front();
            script_.pop_front();
            return yes;
        };
    }
    const std::vector<std::string>& asked() const { return asked_; }

  private:
    std::deque<bool> script_;
    std::vector<std::string> asked_;
};

}  // namespace velmor::client::sales::testing
