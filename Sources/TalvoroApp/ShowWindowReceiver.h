#pragma once

#include <QObject>

#include <functional>

namespace talvoro::app {

// Hears the show-window requests addressed to one name: the session bus's signals reach
// a slot.
class ShowWindowReceiver : public QObject {
    Q_OBJECT

  public:
    explicit ShowWindowReceiver(std::function<void()> handler);

  public slots:
    void received();

  private:
    std::function<void()> handler_;
};

}  // namespace talvoro::app
