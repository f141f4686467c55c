#pragma once
// How deep a recursive reader of a file is: one level object for each block
// it has open, so that a hostile file's nesting is refused at a limit
// instead of running the stack out. The count stays right when a read
// leaves by throwing (the input-error hook of the tests and fuzz targets).

class NestingLevel {
public:
    explicit NestingLevel(int& count) : count_(count) { ++count_; }
    ~NestingLevel() { --count_; }
    NestingLevel(const NestingLevel&) = delete;
    NestingLevel& operator=(const NestingLevel&) = delete;

private:
    int& count_;
};
