// Front end of the script compiler.
