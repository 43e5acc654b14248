/*
 * Answers the file and yes/no questions from two queues the test fills beforehand, and keeps the
 * texts for later checks. The texts are recorded before the queue is looked at, so a question
 * without a prepared answer still appears in the lists.
 */
#pragma once
// The History window's questions answered from queues, without a modal dialog.

#include <QStringList>
#include <deque>

#include "windows/HistoryWindow.h"

class FakeHistoryDialogs final : public IHistoryDialogs {
  public:
    QString askExportFileName(const QString& title, const QString& proposedPath,
                              const QString& filter) override {
        titles << title;
        proposals << proposedPath;
        filters << filter;
        if (paths.empty()) return {};
        const QString path = paths.front();
        paths.pop_front();
        return path;
    }
    bool askYesNo(const QString& question) override {
        questions << question;
        // An empty queue means no, so a test queues true for a question it wants accepted.
        if (answers.empty()) return false;
        const bool answer = answers.front();
        answers.pop_front();
        return answer;
    }
    void showMessage(const QString& text) override { messages << text; }

    std::deque<QString> paths;
    std::deque<bool> answers;
    QStringList titles, proposals, filters, questions, messages;
};
