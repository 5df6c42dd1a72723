// A program that takes the Rust file as one of its modules and uses only
// part of it, as a program does: what it leaves unused must not warn.
mod languages;

fn main() {
    let code = languages::FileIO::NOTFOUND.code();
    match languages::FileIO::from_code(code) {
        Some(e) => println!("{} {}", e.name(), e),
        None => std::process::exit(1),
    }
}
