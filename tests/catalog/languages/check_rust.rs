// The Rust enums checked against what the C header and table hold, which
// reference.txt lists: name, code, severity, argument word and text in hex.
#[path = "languages.rs"]
mod languages;

use languages::{FileIO, Texts, Words};
use std::collections::HashSet;

struct Reference {
    name: String,
    code: i32,
    severity: i32,
    args: Vec<u8>,
    text: Vec<u8>,
}

fn unhex(s: &str) -> Vec<u8> {
    if s == "-" {
        return Vec::new();
    }
    (0..s.len())
        .step_by(2)
        .map(|i| u8::from_str_radix(&s[i..i + 2], 16).unwrap())
        .collect()
}

fn reference() -> Vec<Reference> {
    std::fs::read_to_string("reference.txt")
        .unwrap()
        .lines()
        .map(|line| {
            let w: Vec<&str> = line.split(' ').collect();
            Reference {
                name: w[0].to_string(),
                code: w[1].parse().unwrap(),
                severity: w[2].parse().unwrap(),
                args: unhex(w[3]),
                text: unhex(w[4]),
            }
        })
        .collect()
}

// What each variant says of itself, against the line of its macro name.
macro_rules! check_facility {
    ($facility:ident, $reference:expr, $seen:expr) => {
        for &e in $facility::ALL {
            let r = $reference
                .iter()
                .find(|r| r.name == e.name())
                .unwrap_or_else(|| panic!("{} is not in the C header", e.name()));
            assert_eq!(e.code(), r.code, "{}", r.name);
            assert_eq!(e as i32, r.code, "{}", r.name);
            assert_eq!(e.severity(), r.severity, "{}", r.name);
            assert_eq!(e.args().as_bytes(), &r.args[..], "{}", r.name);
            match e.text() {
                Some(t) => assert_eq!(t, String::from_utf8_lossy(&r.text), "{}", r.name),
                None => assert_eq!(r.name, "W_MACRO"),
            }
            assert_eq!($facility::from_code(e.code()), Some(e), "{}", r.name);
            assert!($seen.insert(r.name.clone()), "{} twice", r.name);
        }
    };
}

#[test]
fn every_code_as_the_c_header_and_table_hold_it() {
    let reference = reference();
    let mut seen = HashSet::new();
    check_facility!(FileIO, reference, seen);
    check_facility!(Words, reference, seen);
    check_facility!(Texts, reference, seen);
    assert_eq!(seen.len(), reference.len(), "codes the enums do not list");
}

#[test]
fn from_code_of_an_unlisted_value_is_none() {
    let last = FileIO::SHORTREAD.code();
    assert_eq!(FileIO::from_code(last + 1), None);
    assert_eq!(FileIO::from_code(FileIO::NOTFOUND.code() - 1), None);
    assert_eq!(FileIO::from_code(Words::r#loop.code()), None);
    assert_eq!(FileIO::from_code(-1), None);
    assert_eq!(Words::from_code(Words::r#match.code()), Some(Words::r#match));
}

#[test]
fn names_that_rust_reserves_are_raw_identifiers() {
    assert_eq!(Words::r#match.name(), "W_match");
    assert_eq!(Words::r#loop.name(), "W_loop");
    assert_eq!(Words::r#type.name(), "W_type");
    assert_eq!(Words::None.name(), "W_None");
    assert_eq!(format!("{:?}", Words::r#match), "match");
}

#[test]
fn display_and_error() {
    assert_eq!(FileIO::NOTFOUND.to_string(), "file %s not found");
    assert_eq!(Texts::ESCAPES.to_string(), "tab\there \"quoted\" back\\slash\nnew line");
    assert_eq!(Texts::NUMERIC.to_string(), "AA\u{e9}\u{1F600} ?");
    assert_eq!(Texts::LATIN1.to_string(), "caf\u{fffd}");
    assert_eq!(Words::MACRO.to_string(), "W_MACRO");
    let e: Box<dyn std::error::Error> = Box::new(FileIO::BADMODE);
    assert_eq!(e.to_string(), "bad open mode");
    let set: HashSet<FileIO> = FileIO::ALL.iter().cloned().collect();
    assert_eq!(set.len(), 3);
}
