#pragma once
// Answers the rules' questions as scripted and keeps every question asked; the texts of the
// boxes a rule handed back.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tools/installer/answers.h"

namespace velmor::installer {

// The next of yes for each question; No once the script runs out.
inline Answer scripted_answers(std::vector<bool> yes, std::vector<std::string>& asked) {
    return [&asked, yes = std::move(yes)](const ui::Notice& q) mutable {
        EXPECT_EQ(q.kind, ui::MessageKind::Question);
        asked.push_back(q.text);
        const bool first = !yes.empty() && yes.front();
        if (!yes.empty()) {
            yes.erase(yes.begin());
        }
        return first;
    };
}

// The boxes' texts, in order.
inline std::vector<std::string> texts(const Notices& notices) {
    std::vector<std::string> t;
    for (const ui::Notice& n : notices) {
        t.push_back(n.text);
    }
    return t;
}

}  // namespace velmor::installer
