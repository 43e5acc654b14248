/*
 * Each question is recorded first and its callback then runs inside the asking call, so the caller
 * has the outcome when the ask returns. Unscripted questions count as declined: an empty path or
 * false.
 */
#pragma once
// A window's export questions answered from queues at once, without a dialog.

#include <QStringList>
#include <deque>

#include "windows/ExportDialogs.h"

class FakeExportDialogs final : public IExportDialogs {
  public:
    void askExportFileName(const QString& title, const QString& proposedPath, const QString& filter,
                           const std::function<void(const QString&)>& chosen) override {
        titles << title;
        proposals << proposedPath;
        filters << filter;
        if (paths.empty()) return chosen({});
        // Copied and removed before the callback runs, so a callback that asks again takes the
        // next answer.
        const QString path = paths.front();
        paths.pop_front();
        chosen(path);
    }
    void askYesNo(const QString& question, const std::function<void(bool)>& answered) override {
        questions << question;
        if (answers.empty()) return answered(false);
        const bool answer = answers.front();
        answers.pop_front();
        answered(answer);
    }
    void showMessage(const QString& text) override { messages << text; }

    std::deque<QString> paths;
    std::deque<bool> answers;
    QStringList titles, proposals, filters, questions, messages;
};
