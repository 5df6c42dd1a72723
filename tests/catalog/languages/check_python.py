"""The Python module checked against what the C header and table hold, which
the file named by the argument lists: name, code, severity, argument word and
text in hex."""
import enum
import sys

import languages


def unhex(word):
    return b"" if word == "-" else bytes.fromhex(word)


def main():
    with open(sys.argv[1]) as f:
        reference = {}
        for line in f:
            name, code, severity, args, text = line.split()
            reference[name] = (int(code), int(severity), unhex(args), unhex(text))
    facilities = [languages.FileIO, languages.Words, languages.Texts]
    seen = set()
    for facility in facilities:
        assert issubclass(facility, enum.IntEnum), facility
        for member in facility:
            code, severity, args, text = reference[member.macro]
            assert member == code and member.value == code, member
            assert member.severity == severity, member
            assert member.args.encode() == args, member
            if member.macro == "W_MACRO":
                assert member.text is None
            else:
                assert member.text.encode("utf-8", "surrogateescape") == text, member
            assert languages.lookup(code) is member, member
            assert facility(code) is member, member
            seen.add(member.macro)
    assert seen == set(reference), set(reference) ^ seen

    words = languages.Words
    assert words.None_.macro == "W_None" and words.lambda_.macro == "W_lambda"
    assert words.match.macro == "W_match" and words.type.macro == "W_type"
    assert words["None_"] is words.None_
    assert languages.Texts.LATIN1.text == "caf\udce9"
    assert languages.Texts.NUMERIC.text == "AA\u00e9\U0001F600 ?"
    last = languages.FileIO.SHORTREAD
    assert languages.lookup(last + 1) is None
    assert languages.lookup(-1) is None
    assert languages.lookup(languages.FileIO.NOTFOUND - 1) is None
    assert languages.FileIO.NOTFOUND < languages.FileIO.BADMODE
    assert languages.FileIO.BADMODE + 1 == last


main()
