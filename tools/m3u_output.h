#pragma once
#include "playlist/m3u_parser.h"

#include <QString>
#include <optional>

// The arguments and the output shared by the playlist tool and the program
// that downloads for it.
enum class M3uOutput { Records, Count, Options };

struct M3uArguments
{
    M3uOutput output = M3uOutput::Records;
    QString source; // a file or an http(s) address
};

// Reads `[--count|--options] URL|FILE`; prints the usage and gives nullopt
// for anything else.
std::optional<M3uArguments> readM3uArguments(int argc, char *argv[]);

bool isWebAddress(const QString &source);

// Prints the records (or their count, or the headers entries ask for) and
// gives the process's exit code; without records, the error and 1.
int printPlaylist(const std::optional<PlaylistItems> &items, const QString &error, M3uOutput output,
                  const StreamHeadersList &headers);
