.facility M M_
