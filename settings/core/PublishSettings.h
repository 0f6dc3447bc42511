#pragma once

#include <QString>

// Where the readings of the live runs are published: an MQTT broker, reached over TCP or TLS.
// Section "Publish" of Config.ini holds these; the broker's password is never among them (it is
// kept in the desktop's key store, or for the command line in a file only the user can read).
// Nothing is published while Host is empty.
struct TPublishSettings
{
    QString Host;
    int Port = 1883;
    // The first levels of every topic ("irthermo", or "site/bakery").
    QString Prefix = QStringLiteral("irthermo");
    // This computer's name in the topics; empty: the computer's host name.
    QString Station;
    bool Tls = false;
    // PEM files: the certificate authorities to trust (empty: the system's), and the client's own
    // certificate and key when the broker asks for one.
    QString CaFile;
    QString CertFile;
    QString KeyFile;
    QString User;
    // Seconds between keep-alive pings; the broker declares the station offline after 1.5 times it.
    int KeepAlive = 30;

    bool Enabled() const { return !Host.trimmed().isEmpty(); }
    bool operator==(const TPublishSettings& other) const = default;
};
