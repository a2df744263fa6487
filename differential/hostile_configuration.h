// Hostile WCE.VCPlatform.config documents, made from a seed: the shapes that a reader of
// XML can take differently.
#pragma once

#include <QByteArray>

#include <random>

struct HostileConfiguration {
    QByteArray document;
    QByteArray sdkName; // the name of one of its platforms, to ask for
};

HostileConfiguration hostileConfiguration(std::mt19937 &random);

// A well-formed one whose names and lists hold what cmd may read otherwise than written.
HostileConfiguration cmdConfiguration(std::mt19937 &random);
