// Whether the session's screen is locked, from the desktop's screen saver or logind.
#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <cstddef>

namespace tidepool {

// What the shell reads; tests set it themselves.
class ScreenLock : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    bool isLocked() const { return locked_; }

signals:
    void lockedChanged(bool locked);

protected:
    // Emits lockedChanged when the value differs.
    void setLocked(bool locked);

private:
    bool locked_ = false;
};

// Asks the session bus's screen saver (org.freedesktop.ScreenSaver at /org/freedesktop/ScreenSaver
// and KDE's /ScreenSaver, then GNOME's org.gnome.ScreenSaver) whether it is active and follows
// its ActiveChanged signal. Where none answers GetActive, follows the LockedHint of logind's
// session for this process (its display session when the process runs outside one) on the
// system bus. Unlocked until an answer comes, and for good when nothing answers or a call fails.
// All calls are asynchronous.
class ScreenLockWatch : public ScreenLock {
    Q_OBJECT
public:
    ScreenLockWatch(QDBusConnection sessionBus, QDBusConnection systemBus,
                    QObject* parent = nullptr);

private slots:
    void handleActiveChanged(bool active);
    void handleSessionProperties(const QString& interface, const QVariantMap& changed,
                                 const QStringList& invalidated);

private:
    void askScreenSaver(size_t index);
    void askLogind();
    void followSession(const QString& path);

    QDBusConnection sessionBus_;
    QDBusConnection systemBus_;
};

} // namespace tidepool
