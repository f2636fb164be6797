// A stand-in for a desktop's notification service, for tests on a private session bus (it reads
// DBUS_SESSION_BUS_ADDRESS). It owns org.freedesktop.Notifications, prints "ready" once it does,
// and then prints each call it receives as one JSON line on stdout.
//
//   fake_notify_server [--markup] [--refuse]
//     --markup  advertise the "body-markup" capability
//     --refuse  answer Notify with an error instead of an id
#include <cstdio>

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>
#include <QVariantMap>

namespace {

void print(const QJsonObject& o)
{
    const QByteArray line = QJsonDocument(o).toJson(QJsonDocument::Compact);
    std::fwrite(line.constData(), 1, static_cast<std::size_t>(line.size()), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

class FakeNotifications : public QDBusVirtualObject
{
public:
    FakeNotifications(bool markup, bool refuse)
        : markup_(markup)
        , refuse_(refuse)
    {
    }

    QString introspect(const QString&) const override
    {
        return {};
    }

    bool handleMessage(const QDBusMessage& m, const QDBusConnection& bus) override
    {
        if (m.interface() != QStringLiteral("org.freedesktop.Notifications")) {
            return false;
        }
        const QString member = m.member();
        if (member == QStringLiteral("GetCapabilities")) {
            QStringList caps = {QStringLiteral("body")};
            if (markup_) {
                caps << QStringLiteral("body-markup");
            }
            print({{QStringLiteral("call"), member}});
            return bus.send(m.createReply(QVariant(caps)));
        }
        if (member == QStringLiteral("GetServerInformation")) {
            print({{QStringLiteral("call"), member}});
            return bus.send(m.createReply(QVariantList{QStringLiteral("fake"), QStringLiteral("tests"),
                                                       QStringLiteral("1"), QStringLiteral("1.2")}));
        }
        if (member != QStringLiteral("Notify")) {
            return false;
        }
        const QVariantList a = m.arguments();
        QJsonObject o{{QStringLiteral("call"), member}, {QStringLiteral("signature"), m.signature()}};
        if (a.size() == 8) {
            o.insert(QStringLiteral("app"), a[0].toString());
            o.insert(QStringLiteral("replaces"), static_cast<qint64>(a[1].toUInt()));
            o.insert(QStringLiteral("icon"), a[2].toString());
            o.insert(QStringLiteral("summary"), a[3].toString());
            o.insert(QStringLiteral("body"), a[4].toString());
            o.insert(QStringLiteral("actions"), QJsonArray::fromStringList(qdbus_cast<QStringList>(a[5])));
            const QVariantMap hints = qdbus_cast<QVariantMap>(a[6]);
            const QVariant urgency = hints.value(QStringLiteral("urgency"));
            const QVariant inner
                = urgency.canConvert<QDBusVariant>() ? urgency.value<QDBusVariant>().variant() : urgency;
            // The notification protocol wants a byte; record the type so a test sees anything else.
            o.insert(QStringLiteral("urgency_is_byte"), inner.metaType() == QMetaType::fromType<uchar>());
            o.insert(QStringLiteral("urgency"), inner.toInt());
            o.insert(QStringLiteral("timeout"), a[7].toInt());
        }
        print(o);
        if (refuse_) {
            return bus.send(m.createErrorReply(QStringLiteral("org.freedesktop.DBus.Error.Failed"),
                                               QStringLiteral("refused by the test")));
        }
        return bus.send(m.createReply(QVariant(++last_id_)));
    }

private:
    bool markup_;
    bool refuse_;
    uint last_id_ = 0;
};

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    FakeNotifications fake(args.contains(QStringLiteral("--markup")), args.contains(QStringLiteral("--refuse")));

    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        std::fprintf(stderr, "fake_notify_server: no session bus\n");
        return 2;
    }
    if (!bus.registerVirtualObject(QStringLiteral("/org/freedesktop/Notifications"), &fake)
        || !bus.registerService(QStringLiteral("org.freedesktop.Notifications"))) {
        std::fprintf(stderr, "fake_notify_server: cannot take the name\n");
        return 3;
    }
    std::fputs("ready\n", stdout);
    std::fflush(stdout);
    return app.exec();
}
