/*
 * Builds the text of a network counter file for tests: a fixed header, then one line per
 * interface, in which only the name and the two byte counts vary.
 */
#pragma once

#include <QByteArray>
#include <QtGlobal>

// The counter file as the kernel writes it: two header lines, then one line per interface.
const QByteArray netDevHeader =
    "Inter-|   Receive                                                |  Transmit\n"
    " face |bytes    packets errs drop fifo frame compressed multicast|bytes    packets errs drop fifo colls carrier compressed\n";

inline QByteArray interfaceLine(const QByteArray &name, const QByteArray &received, const QByteArray &transmitted)
{
    // Padding never cuts: "lo" becomes four spaces and "lo", while a name over six characters just
    // widens the line.
    return name.rightJustified(6) + ": " + received.rightJustified(8)
        + "     100    0    0    0     0          0         0 " + transmitted.rightJustified(8)
        + "     200    0    0    0     0       0          0\n";
}

inline QByteArray interfaceLine(const QByteArray &name, quint64 received, quint64 transmitted)
{
    return interfaceLine(name, QByteArray::number(received), QByteArray::number(transmitted));
}
