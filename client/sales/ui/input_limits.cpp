/*
 * Enforces lengths in two ways: limit_text cuts a memo back after each change of its text, while
 * LimitedCells sets the maximum on the line edit a grid creates.
 */
#include "client/sales/ui/input_limits.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextCursor>

namespace velmor::client::sales {

void limit_text(QPlainTextEdit& memo, int max) {
    QObject::connect(&memo, &QPlainTextEdit::textChanged, &memo, [&memo, max] {
        const QString text = memo.toPlainText();
        if (text.size() <= max)
            return;
        // setPlainText emits textChanged again; the nested call finds exactly max characters and
        // returns. It also resets the cursor, so the cursor goes to the end.
        memo.setPlainText(text.left(max));
        memo.moveCursor(QTextCursor::End);
    });
}

LimitedCells::LimitedCells(std::map<int, int> column_lengths, QObject* parent)
    : QStyledItemDelegate(parent), lengths_(std::move(column_lengths)) {}

QWidget* LimitedCells::createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                                    const QModelIndex& index) const {
    QWidget* editor = QStyledItemDelegate::createEditor(parent, option, index);
    const auto length = lengths_.find(index.column());
    if (auto* line = qobject_cast<QLineEdit*>(editor); line && length != lengths_.end())
        line->setMaxLength(length->second);
    return editor;
}

}  // namespace velmor::client::sales
